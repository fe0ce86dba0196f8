// The two text views of the editor (HTML source and plain text): a plain
// text control with a fixed-pitch font, its own undo, the clipboard and
// undo commands, the Edit context menu, and change notifications that mark
// the document changed unless they are switched off.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

class CKvHtmlEditorDoc;

class CKvRichEditView : public QPlainTextEdit {
public:
    CKvRichEditView(CKvHtmlEditorDoc* document, QWidget* parent);

    CKvHtmlEditorDoc* GetDocument() const { return m_document; }

    // Change notifications: while on, a change of the text marks the
    // document changed, as typing does.
    void SetChangeNotifications(bool on) { m_notify = on; }
    bool ChangeNotifications() const { return m_notify; }

    // Paste (104), cut (105), copy (106), undo (119), redo (120); false for
    // any other command.
    bool OnCommand(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // A change the user made (or a programmatic one with notifications on).
    virtual void OnChange();

private:
    CKvHtmlEditorDoc* m_document;
    bool m_notify = true;
    bool m_focusFromRightClick = false;
};

// The control's whole text; each paragraph break comes back as one CR.
std::u16string GetRichEditText(const QPlainTextEdit& view);
// Replaces the whole text (CR LF, CR and LF are paragraph breaks) and clears
// the control's undo history; reported like an edit unless notifications
// are off.
void SetRichEditText(QPlainTextEdit& view, std::u16string_view text);
// Replaces the whole text as one edit that the control's Undo takes back.
void ReplaceRichEditText(QPlainTextEdit& view, std::u16string_view text);

// Keeps programmatic text changes from counting as edits: notifications are
// off while it lives and on afterwards, whatever they were before.
class CRichEditEventsSupressor {
public:
    explicit CRichEditEventsSupressor(CKvRichEditView& view) : m_view(view) { m_view.SetChangeNotifications(false); }
    ~CRichEditEventsSupressor() { m_view.SetChangeNotifications(true); }
    CRichEditEventsSupressor(const CRichEditEventsSupressor&) = delete;
    CRichEditEventsSupressor& operator=(const CRichEditEventsSupressor&) = delete;

private:
    CKvRichEditView& m_view;
};
