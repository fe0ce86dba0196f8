/*
 * Saves and tracks the pair of template files behind the editor. OnFileSave and SaveModified ask
 * for any missing path through the path dialog, then Save pulls pending source-view edits into the
 * designer, runs the {rt} check, writes the text file and then the HTML file, and clears the
 * changed state. The changed state combines the designer engine's dirty report with the document's
 * own flag. Write failures raise exceptions that carry the path, and Save shows any
 * Error::KvException it catches. A view whose load failed is not written back, and the skip is
 * only logged.
 */
#include "htmleditor/CKvHtmlEditorDoc.h"

#include "base/KvException.h"
#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/HeldKeys.h"
#include "htmleditor/TemplateText.h"
#include "htmleditor/dialogs/CDlgSignaturePath.h"
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/views/CKvHtmlEditorSourceView.h"
#include "htmleditor/views/CKvHtmlEditorView.h"
#include "htmleditor/views/CKvTextEditorView.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"
#include "libraries/kvui/KvUiServices.h"
#include "message/tnef/MemoryStream.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/WinError.h"

namespace {

constexpr const char* kModule = "KvHtmlEditorDoc";

void LogNotWritten(const CStringA& path)
{
    KvUiLogError(QStringLiteral("%1 could not be read when it was opened; it is not written back.")
                     .arg(QStringFromAnsi(path)));
}

}  // namespace

HRESULT IsHtmlViewDirty(const CKvHtmlEditorView* view)
{
    // No view or no engine gives E_NOINTERFACE, and an engine error while asking gives E_FAIL, so
    // callers that compare with S_OK treat both as not dirty.
    if (!view || !view->GetEngine())
        return E_NOINTERFACE;
    try {
        return view->GetEngine()->IsDirty() ? S_OK : S_FALSE;
    } catch (const Html::EngineError&) {
        return E_FAIL;
    }
}

bool CheckRemoveTextTags(CMainFrame& frame)
{
    const std::u16string text = GetRichEditText(*frame.GetTextView());
    // The body as it will be written, where the server looks for the tags:
    // the designer keeps those between table rows as hidden markers, which
    // its text does not show.
    const CStringW body = GetHtmlDocument(frame.GetDesignerView()).GetBodyMarkup();
    // Both the visible text and the designer's body markup must pass. Either failing asks string
    // 302 as yes/no, and only Yes lets the save go on.
    if (AreRemoveTextTagsBalanced(text) && AreRemoveTextTagsBalanced(body.view()))
        return true;
    return KvMessageBox(KvString(302), MB_YESNO, QString(), &frame) == IDYES;
}

void CKvHtmlEditorDoc::SetPaths(const CStringA& htmlPath, const CStringA& textPath)
{
    m_htmlPath = htmlPath;
    m_textPath = textPath;
}

void CKvHtmlEditorDoc::SetTitle(const CStringA& title)
{
    m_title = title;
    if (m_frame)
        m_frame->OnUpdateFrameTitle();
}

void CKvHtmlEditorDoc::UpdateTitle()
{
    constexpr int kIdsUntitled = 61188;
    SetTitle(TemplatePairTitle(m_htmlPath, m_textPath, AnsiFromQString(KvString(kIdsUntitled))));
}

bool CKvHtmlEditorDoc::OnOpenDocument(const char* paths)
{
    std::vector<CStringA> pieces;
    const std::string_view all(paths ? paths : "");
    size_t start = 0;
    // The `<=` reads the piece after the last ';'. "a.htm;b.txt" gives "a.htm" then "b.txt", and
    // "a.htm;" gives only "a.htm" because the empty tail at start 6 is skipped.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string_view::npos)
            end = all.size();
        CStringA piece(std::string(all.substr(start, end - start)));
        if (!piece.IsEmpty())
            pieces.push_back(piece.Trim());
        start = end + 1;
    }
    // With a single piece only the HTML path changes, and the text path keeps its earlier value.
    // Empty input leaves both paths as they were.
    if (!pieces.empty())
        m_htmlPath = pieces[0];
    if (pieces.size() > 1)
        m_textPath = pieces[1];
    return true;
}

bool CKvHtmlEditorDoc::IsModified() const
{
    // A dirty engine wins. Any other result (not dirty, no engine, engine error) falls back to the
    // document's own flag.
    if (m_frame && IsHtmlViewDirty(m_frame->GetDesignerView()) == S_OK)
        return true;
    return m_modified;
}

void CKvHtmlEditorDoc::SetModified(bool modified)
{
    // Both the engine's dirty state and the flag are set, so IsModified returns false after a save
    // clears them.
    if (m_frame && m_frame->GetDesignerView())
        m_frame->GetDesignerView()->Execute(Html::Command::SetDirty, modified);
    SetModifiedFlag(modified);
}

void CKvHtmlEditorDoc::SetModifiedFlag(bool modified)
{
    m_modified = modified;
    // The posted refresh makes the Save command's enabling follow the new state.
    if (m_frame)
        m_frame->PostUpdateCommandUI();
}

bool CKvHtmlEditorDoc::AskForPaths()
{
    UI::CDlgSignaturePath dialog(m_htmlPath, m_textPath, m_frame);
    const bool ok = KvUi().RunModal(dialog) == IDOK;
    // Called whether the dialog was accepted or cancelled.
    CHeldKeys::DialogClosed();
    if (!ok)
        return false;
    m_htmlPath = dialog.GetHtmlPath();
    m_textPath = dialog.GetTextPath();
    UpdateTitle();
    return true;
}

void CKvHtmlEditorDoc::OnFileSave()
{
    // The dialog appears only when either path is empty, and cancelling it skips the save.
    if ((m_htmlPath.IsEmpty() || m_textPath.IsEmpty()) && !AskForPaths())
        return;
    Save();
}

bool CKvHtmlEditorDoc::Save()
{
    if (!m_frame)
        return false;
    try {
        // The check sees the HTML as the visible view shows it: edits waiting
        // in the source view go into the designer first.
        BringInSourceEdits();
        // Declining writes neither file and leaves the changed state set.
        if (!CheckRemoveTextTags(*m_frame))
            return false;
        // The text file goes first. If its write raises, the HTML file is not written and the
        // document stays modified.
        SaveTextFile();
        SaveHtmlFile();
        SetModified(false);
        return true;
    } catch (const Error::KvException& error) {
        UI::ShowErrorDialog(error, KvString(256));
    }
    return false;
}

bool CKvHtmlEditorDoc::SaveModified()
{
    if (!IsModified())
        return true;
    const int answer = KvMessageBox(KvString(164), MB_YESNOCANCEL | MB_ICONQUESTION, QString(), m_frame);
    // Cancel keeps the window open, and No lets it close without saving.
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    if ((m_htmlPath.IsEmpty() || m_textPath.IsEmpty()) && !AskForPaths())
        return false;
    return Save();
}

void CKvHtmlEditorDoc::BringInSourceEdits()
{
    // The user stays in the source view, with its undo history.
    if (m_frame && m_frame->GetViewMode() == Cmd::ViewSource)
        m_frame->GetSourceView()->LoadIntoDesigner();
}

void CKvHtmlEditorDoc::CreateFolderOf(const KvFsPathA& path) const
{
    // A path with no folder part yields itself here, and then no folder is created.
    const KvFsPathA folder = path.GetFolder();
    if (folder != path)
        CreateFolderTree(folder);  // a folder that cannot be made fails the write
}

void CKvHtmlEditorDoc::RaiseWriteError(const KvFsPathA& path, bool withCode, int line) const
{
    const CStringA text = StrFormat(AnsiFromQString(KvString(165)).GetString(), path);
    // withCode reads GetLastError, so this must follow the failing call directly.
    if (withCode)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()), text, kModule, line);
    throw Error::KvExceptionText(text, kModule, line);
}

void CKvHtmlEditorDoc::SaveTextFile()
{
    m_textPath.Trim();
    if (m_textPath.IsEmpty())
        return;
    CKvTextEditorView* view = m_frame ? m_frame->GetTextView() : nullptr;
    if (!view)
        RaiseWriteError(m_textPath, false, __LINE__);
    // The file on disk is left as it is, and the save still reports success.
    if (view->HasLoadFailed()) {
        LogNotWritten(m_textPath);
        return;
    }
    CreateFolderOf(m_textPath);
    KvFileWrite file(m_textPath.GetString(), FILE_SHARE_READ, CREATE_ALWAYS);
    if (!file.IsOpen())
        RaiseWriteError(m_textPath, true, __LINE__);
    const std::vector<BYTE> bytes = TextTemplateBytes(GetRichEditText(*view));
    if (!file.Write(bytes.data(), static_cast<DWORD>(bytes.size())) || !file.Close())
        RaiseWriteError(m_textPath, true, __LINE__);
}

void CKvHtmlEditorDoc::SaveHtmlFile()
{
    m_htmlPath.Trim();
    if (m_htmlPath.IsEmpty())
        return;
    CreateFolderOf(m_htmlPath);
    // Save already did this, but SaveHtmlFile is public and also brings the waiting edits in
    // itself.
    BringInSourceEdits();
    CKvHtmlEditorView* designer = m_frame ? m_frame->GetDesignerView() : nullptr;
    if (!designer)
        RaiseWriteError(m_htmlPath, false, __LINE__);
    // The file is skipped only when the load failed and nothing was edited since. Edits made after
    // a failed load are still written.
    if (designer->HasLoadFailed() && IsHtmlViewDirty(designer) != S_OK) {
        LogNotWritten(m_htmlPath);
        return;
    }
    const Html::CHtmlDocument document = GetHtmlDocument(designer);
    const CStringA text = StrFormat(AnsiFromQString(KvString(165)).GetString(), m_htmlPath);
    // The document is saved into an in-memory stream, and that buffer is then written to the path.
    // The CComPtr holds the stream's reference until the function returns.
    CComObject<CMemoryStream>* created = nullptr;
    if (FAILED(CComObject<CMemoryStream>::CreateInstance(&created)) || !created)
        throw Error::KvExceptionText(text + "\nInvalid result.", kModule, __LINE__);
    const CComPtr<CComObject<CMemoryStream>> stream(created);
    const HRESULT saved = document.Save(stream);
    if (FAILED(saved))
        throw Error::KvExceptionCommon(saved, text, kModule, __LINE__);
    const CRefCountPtr<KvMemoryBuffer> buffer = stream->GetData();
    // An empty result from the stream raises, with the path text and no error code.
    if (!buffer)
        throw Error::KvExceptionText(text, kModule, __LINE__);
    if (!buffer->SaveToFile(m_htmlPath))
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()), text, kModule, __LINE__);
}
