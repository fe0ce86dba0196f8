// The HTML source view: the markup of the template as text. Leaving it
// loads the text into the designer.
#pragma once

#include "htmleditor/views/CKvRichEditView.h"

class CKvHtmlEditorView;

class CKvHtmlEditorSourceView : public CKvRichEditView {
public:
    CKvHtmlEditorSourceView(CKvHtmlEditorDoc* document, CKvHtmlEditorView* designer, QWidget* parent);

    void OnActivateView(bool activate, QWidget* activated, QWidget* deactivated);

private:
    CKvHtmlEditorView* m_designer;
};
