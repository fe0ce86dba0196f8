// The editor's document: the pair of template files of one rule, an HTML
// template and a plain-text template. It owns no text (the views hold it);
// it knows the paths, whether anything changed, and how both files are
// written: UTF-16LE with a byte-order mark.
#pragma once

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CKvHtmlEditorView;
class CMainFrame;

class CKvHtmlEditorDoc {
public:
    void SetPaths(const CStringA& htmlPath, const CStringA& textPath);
    CStringA GetHtmlPath() const { return m_htmlPath; }
    CStringA GetTextPath() const { return m_textPath; }

    void SetTitle(const CStringA& title);
    // The title of the pair's paths, or the untitled name without paths.
    void UpdateTitle();
    const CStringA& GetTitle() const { return m_title; }

    void SetFrame(CMainFrame* frame) { m_frame = frame; }
    CMainFrame* GetFrame() const { return m_frame; }

    bool OnNewDocument() { return true; }
    // "<HTML path>;<text path>": split at ';', empty pieces dropped, each
    // trimmed. Always true.
    bool OnOpenDocument(const char* paths);

    // Changed: the designer's engine reports unsaved changes, or the
    // document's own flag is set (by the text views and the designer's
    // property commands).
    bool IsModified() const;
    // Sets the engine's dirty state and the flag.
    void SetModified(bool modified);
    void SetModifiedFlag(bool modified);
    bool GetModifiedFlag() const { return m_modified; }

    // The Save command: asks for missing paths, then saves.
    void OnFileSave();
    // Checks the {rt} blocks, writes both files and clears the changed
    // state; false when the user declined or a write failed (shown).
    bool Save();
    // Before the window closes; false keeps it open.
    bool SaveModified();

    // Each writes one file (an empty path writes none); raise on failure.
    void SaveTextFile();
    void SaveHtmlFile();

private:
    // Edits waiting in the source view into the designer, without leaving it.
    void BringInSourceEdits();
    // Shows the path dialog; false when cancelled.
    bool AskForPaths();
    void CreateFolderOf(const KvFsPathA& path) const;
    [[noreturn]] void RaiseWriteError(const KvFsPathA& path, bool withCode, int line) const;

    KvFsPathA m_htmlPath;
    KvFsPathA m_textPath;
    CStringA m_title;
    bool m_modified = false;
    CMainFrame* m_frame = nullptr;
};

// The {rt} check of the template pair; asks whether to go on when a block
// is not closed or is nested. False: do not save.
bool CheckRemoveTextTags(CMainFrame& frame);

// S_OK when the designer's engine has unsaved changes, S_FALSE when not,
// E_NOINTERFACE without an engine.
HRESULT IsHtmlViewDirty(const CKvHtmlEditorView* view);
