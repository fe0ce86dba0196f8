// The HTML source view: the markup of the template as text. Leaving it
// loads the text into the designer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "htmleditor/views/CKvRichEditView.h"

class CKvHtmlEditorView;

class CKvHtmlEditorSourceView : public CKvRichEditView {
public:
    CKvHtmlEditorSourceView(CKvHtmlEditorDoc* document, CKvHtmlEditorView* designer, QWidget* parent);

    void OnActivateView(bool activate, QWidget* activated, QWidget* deactivated);
    // Loads the text into the designer while this view stays shown with its
    // undo history (saving from here); nothing when the designer has this
    // text already. A failure is shown.
    void LoadIntoDesigner();
    // The designer's HTML, shown as the text the designer has.
    void ShowDesignerHtml(std::u16string_view html);

private:
    CKvHtmlEditorView* m_designer;
    // The text the designer was last loaded with from here.
    std::optional<std::u16string> m_loaded;
};
