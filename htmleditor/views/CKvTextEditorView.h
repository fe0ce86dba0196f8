// The plain-text view: the plain-text template, read from its file.
#pragma once

#include "htmleditor/views/CKvRichEditView.h"

class CKvTextEditorView : public CKvRichEditView {
public:
    CKvTextEditorView(CKvHtmlEditorDoc* document, QWidget* parent);

    void OnInitialUpdate();

    // True when the template exists but could not be read, and the user has
    // not changed the text since.
    bool HasLoadFailed() const { return m_loadFailed; }

protected:
    void OnChange() override;

private:
    bool m_loadFailed = false;
};
