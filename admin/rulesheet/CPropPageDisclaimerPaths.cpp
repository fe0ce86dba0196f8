/*
 * Takes the paths of a footer's HTML and text templates on a wizard page and gives them to a
 * CRuleDescDisclaimer rule. m_htmlPath and m_textPath mirror the two edits: readFields and
 * ReadTrimmedPaths copy the edits into them, ShowPaths copies them back, so handlers read before
 * they change a member and show afterwards. Each edit change reruns UpdateButtons, which enables
 * Edit when both files can be created and Preview when either exists. Next checks the paths and
 * may run the external HTML editor, as Edit does; while it runs, the page and the wizard buttons
 * are disabled.
 */
#include "admin/rulesheet/CPropPageDisclaimerPaths.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "admin/AdminDialogs.h"
#include "admin/preview/TextResources.h"
#include "admin/rulesheet/CPropPageRuleType.h"
#include "admin/rulesheet/CPropSheetRule.h"
#include "admin/settings/SettingsControls.h"
#include "base/KvException.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvBandDialog.h"
#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvFileFilter.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"
#include "rules/ArchiveFileName.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/template/CTextFileReader.h"

namespace {

enum ResourceId {
    kIdsTitle = 119,
    kIdsSubtitle = 120,
    kIdsBrowseTip = 123,
    kIdsTextFilter = 124,
    kIdsHtmlFilter = 126,
    kIdsNoPaths = 127,
    kIdsNoTextTemplate = 128,
    kIdsNoHtmlTemplate = 129,
    kIdsNoSuchFile = 130,
    kIdsLocalPathsOnly = 189,
    kIdsEditorHelp = 210,
    kIdsPreviewHelp = 211,
    kIdsFieldsHelp = 212,
    kIdsLinkTip = 213,
    kIdsHtmlNotUnicode = 241,
    kIdsTextNotUnicode = 242,
    kIdsBothNotUnicode = 243,
    kIdbBrowse = 135,
    kIdbEdit = 159,
    kIdbPreview = 160,
    kIdbTemplateIcon = 225,
};
constexpr QRgb kMask = 0x00FF00;
constexpr const char* kEditorProgram = "KvHtmlEditor";
constexpr const char* kTemplatesFolder = "Templates";

// Every button of the page draws its bitmap with kMask as the mask colour and is not flat.
Button::KvButtonEx* NewButton(const QString& caption, int bitmapId, QWidget* parent)
{
    auto* button = new Button::KvButtonEx(caption, parent);
    button->SetBitmaps(bitmapId, kMask);
    button->SetFlat(false);
    return button;
}

// The folder a file of `path` would go into ("." for a bare name).
std::string FolderOf(const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : osPath.substr(0, slash);
}

}  // namespace

CPropPageDisclaimerPaths::CPropPageDisclaimerPaths(CPropSheetRule* sheet, CRuleDescBase* rule)
    : KvPropPage(sheet, kTemplateId, kIdsTitle, kIdsSubtitle)
{
    // Only a footer rule brings paths; any other rule leaves both empty for OnSetActive to fill.
    if (const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(rule)) {
        m_textPath = footer->GetTextTemplatePath();
        m_htmlPath = footer->GetHtmlTemplatePath();
    }
    SetCaption(sheet->PageTitle());

    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setTemplateSize(317, 178);
    place(NewButton(text(kEditFooter), kIdbEdit, this), kEditFooter, 7, 4, 85, 16);
    place(NewWrappedLabel(text(-kEditFooter), this), -1, 100, 4, 210, 26);
    place(new KvHyperLink(text(kEditLink), this), kEditLink, 100, 30, 40, 8);
    place(NewButton(text(kPreview), kIdbPreview, this), kPreview, 7, 44, 85, 16);
    place(NewWrappedLabel(text(-kPreview), this), -1, 100, 44, 210, 18);
    place(new KvHyperLink(text(kPreviewLink), this), kPreviewLink, 100, 62, 40, 8);
    KvPictureStatic(this, kIcon, kIdbTemplateIcon, kMask)->move(units().X(7), units().Y(78));
    place(NewWrappedLabel(text(-kIcon), this), -1, 27, 78, 283, 18);
    place(new KvHyperLink(text(kFieldsLink), this), kFieldsLink, 27, 96, 40, 8);

    // The label sits at y, the edit 10 units below it, and the browse button beside the edit.
    const auto pathRow = [&](int editId, int browseId, int y) {
        auto* edit = place(new QLineEdit(this), editId, 7, y + 10, 283, 13);
        place(AddBuddyLabel(this, text(-editId), edit), -1, 7, y, 283, 8);
        auto* browse = place(NewButton(QString(), kIdbBrowse, this), browseId, 293, y + 9, 17, 15);
        browse->SetTipText(KvString(kIdsBrowseTip));
        // Typing in either edit reruns UpdateButtons, which reads both edits.
        connectGuarded(edit, &QLineEdit::textChanged, [this](const QString&) { UpdateButtons(); });
    };
    pathRow(kHtmlPath, kBrowseHtml, 112);
    pathRow(kTextPath, kBrowseText, 142);

    connectGuarded(item<Button::KvButtonEx>(kBrowseText), &QToolButton::clicked, [this](bool) { OnBrowseTextFile(); });
    connectGuarded(item<Button::KvButtonEx>(kBrowseHtml), &QToolButton::clicked, [this](bool) { OnBrowseHtmlFile(); });
    connectGuarded(item<Button::KvButtonEx>(kEditFooter), &QToolButton::clicked, [this](bool) { OnEditFooter(); });
    connectGuarded(item<Button::KvButtonEx>(kPreview), &QToolButton::clicked, [this](bool) { OnPreview(); });
}

void CPropPageDisclaimerPaths::onInitDialog()
{
    // The edits get the rule's paths before UpdateButtons reads them back.
    ShowPaths();
    // Each link gets its help address from the strings, with one shared tip.
    for (const auto& [link, address] : {std::pair{kEditLink, kIdsEditorHelp}, std::pair{kPreviewLink, kIdsPreviewHelp},
                                         std::pair{kFieldsLink, kIdsFieldsHelp}}) {
        auto* hyperlink = item<KvHyperLink>(link);
        hyperlink->Attach();
        hyperlink->SetURL(KvString(address), KvString(kIdsLinkTip));
    }
    UpdateButtons();
}

void CPropPageDisclaimerPaths::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kTextPath, m_textPath);
    DdxText(dx, kHtmlPath, m_htmlPath);
}

void CPropPageDisclaimerPaths::ApplyToRule(CRuleDescBase& rule) const
{
    // A rule of another kind is left unchanged.
    if (auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule)) {
        footer->SetHtmlTemplatePath(m_htmlPath);
        footer->SetTextTemplatePath(m_textPath);
    }
}

bool CPropPageDisclaimerPaths::OnSetActive()
{
    if (m_htmlPath.IsEmpty() || m_textPath.IsEmpty()) {
        // Reading first keeps a path the user typed, since ShowPaths writes both members back to
        // the edits.
        readFields();
        CPropPageRuleType* ruleType = nullptr;
        Sheet()->GetPage(ruleType);
        // Example: for a rule named "Sales", empty paths become Sales.html and Sales.txt in the
        // Templates folder beside the program; a path already set stays.
        const CStringA name = SanitizeFileName(ruleType->GetRuleName(), '_');
        const KvFsPathA folder = GetModuleFilePath(nullptr).GetFolder().Combine(kTemplatesFolder);
        if (m_htmlPath.IsEmpty())
            m_htmlPath = folder.Combine(name + ".html");
        if (m_textPath.IsEmpty())
            m_textPath = folder.Combine(name + ".txt");
        ShowPaths();
    }
    UpdateButtons();
    return KvPropPage::OnSetActive();
}

void CPropPageDisclaimerPaths::ShowPaths()
{
    // A change of one edit reads both: the other must not be read before
    // it shows its path.
    const QSignalBlocker text(item(kTextPath));
    const QSignalBlocker html(item(kHtmlPath));
    writeFields();
    // Long paths show from their start.
    for (int id : {kTextPath, kHtmlPath})
        item<QLineEdit>(id)->setCursorPosition(0);
}

void CPropPageDisclaimerPaths::ReadTrimmedPaths()
{
    // Both members end trimmed; the edits keep the untrimmed text until ShowPaths.
    readFields();
    m_textPath.Trim();
    m_htmlPath.Trim();
}

void CPropPageDisclaimerPaths::UpdateButtons()
{
    ReadTrimmedPaths();
    // Edit needs both paths creatable, Preview only one existing file, matching what OnEditFooter
    // and OnPreview accept.
    item(kEditFooter)->setEnabled(CanCreateFile(m_textPath) && CanCreateFile(m_htmlPath));
    item(kPreview)->setEnabled(FileExists(m_textPath, FILE_SHARE_READ) || FileExists(m_htmlPath, FILE_SHARE_READ));
}

// An empty path asks with missingId, a missing file asks with its path put into the message, and
// an existing file passes without a question; a questioned path passes only on Yes.
bool CPropPageDisclaimerPaths::ConfirmPath(const CStringA& path, int missingId)
{
    QString question;
    if (path.IsEmpty())
        question = KvString(missingId);
    else if (!KvFsPathA(path).Exists())
        question = KvString(kIdsNoSuchFile).replace("%s", QStringFromAnsi(path));
    return question.isEmpty() || KvMessageBox(question, MB_ICONWARNING | MB_YESNO, QString(), this) == IDYES;
}

// Returning -1 keeps the wizard on this page.
int CPropPageDisclaimerPaths::OnWizardNext()
{
    ReadTrimmedPaths();
    // The rule gets the paths that were checked.
    ShowPaths();
    // Both empty is refused outright; a single empty path is only asked about by ConfirmPath.
    if (m_textPath.IsEmpty() && m_htmlPath.IsEmpty()) {
        KvMessageBox(KvString(kIdsNoPaths), MB_OK, QString(), this);
        item(kTextPath)->setFocus();
        return -1;
    }
    if (RefuseNetworkPaths())
        return -1;
    if (!ConfirmPath(m_textPath, kIdsNoTextTemplate) || !ConfirmPath(m_htmlPath, kIdsNoHtmlTemplate))
        return -1;

    // A missing file counts as Unicode here, since IsUnicodeFile would call it not Unicode.
    const bool htmlUnicode = !KvFsPathA(m_htmlPath).Exists() || IsUnicodeFile(m_htmlPath);
    const bool textUnicode = !KvFsPathA(m_textPath).Exists() || IsUnicodeFile(m_textPath);
    if (!htmlUnicode || !textUnicode) {
        // E.g. a non-Unicode HTML file beside a UTF-8 text file asks with kIdsHtmlNotUnicode.
        const int question = !htmlUnicode && !textUnicode ? kIdsBothNotUnicode
                             : !htmlUnicode               ? kIdsHtmlNotUnicode
                                                          : kIdsTextNotUnicode;
        if (KvMessageBox(KvString(question), MB_ICONWARNING | MB_YESNO, QString(), this) != IDYES)
            return -1;
        // After Yes, the editor runs with -autosave on both paths before the wizard moves on.
        StartHtmlEditor(true);
    }
    return KvPropPage::OnWizardNext();
}

bool CPropPageDisclaimerPaths::RefuseNetworkPaths()
{
    // A path counts as network by its first two characters; either path being one refuses the
    // action.
    if (!IsNetworkPath(m_htmlPath) && !IsNetworkPath(m_textPath))
        return false;
    KvMessageBox(KvString(kIdsLocalPathsOnly), MB_ICONINFORMATION, QString(), this);
    return true;
}

void CPropPageDisclaimerPaths::OnEditFooter()
{
    ReadTrimmedPaths();
    if (m_htmlPath.IsEmpty() || m_textPath.IsEmpty()) {
        // The subtitle text doubles as the warning; Edit requires both paths.
        KvMessageBox(KvString(kIdsSubtitle), MB_ICONWARNING, QString(), this);
        return;
    }
    if (RefuseNetworkPaths())
        return;
    StartHtmlEditor(false);
    UpdateButtons();
}

void CPropPageDisclaimerPaths::OnPreview()
{
    ReadTrimmedPaths();
    // Preview needs at least one path, unlike Edit.
    if (m_htmlPath.IsEmpty() && m_textPath.IsEmpty()) {
        KvMessageBox(KvString(kIdsSubtitle), MB_ICONWARNING, QString(), this);
        return;
    }
    if (RefuseNetworkPaths())
        return;
    const CAdminDialogs& dialogs = AdminDialogs();
    if (IsAdminDialogAvailable(dialogs.footerPreview, "The footer preview"))
        dialogs.footerPreview(m_textPath, m_htmlPath);
}

void CPropPageDisclaimerPaths::Browse(CStringA& path, int filterId)
{
    // Reading first keeps text typed in the other edit, since ShowPaths writes both members back.
    readFields();
    const QString chosen =
        KvUi().OpenFileName(this, QString(), QStringFromAnsi(path), KvQtFileFilter(KvString(filterId)));
    // An empty answer from the file dialog leaves the path unchanged.
    if (chosen.isEmpty())
        return;
    // The rule stores the name in the code page: one it cannot hold would
    // name another file.
    const std::optional<std::string> ansi = AnsiPathOrSay(chosen, this);
    if (!ansi)
        return;
    path = CStringA(*ansi);
    ShowPaths();
    UpdateButtons();
}

void CPropPageDisclaimerPaths::OnBrowseTextFile() { Browse(m_textPath, kIdsTextFilter); }

void CPropPageDisclaimerPaths::OnBrowseHtmlFile() { Browse(m_htmlPath, kIdsHtmlFilter); }

QString CPropPageDisclaimerPaths::EditorProgramPath()
{
    const QString program = QString::fromStdString(Platform::GetModuleFilePathUtf8(nullptr));
    // The editor is looked for in the running program's folder.
    return QFileInfo(program).absolutePath() + '/' + kEditorProgram;
}

void CPropPageDisclaimerPaths::StartHtmlEditor(bool autosave)
{
    // E.g. with autosave the editor gets -h, the HTML path, -t, the text path, then -autosave.
    QStringList arguments{"-h", QStringFromAnsi(m_htmlPath), "-t", QStringFromAnsi(m_textPath)};
    if (autosave)
        arguments << "-autosave";
    SetWaitingForEditor(true);
    // The wait serves the window's events: it keeps painting, while input
    // reaches only what stays enabled.
    const KvProcessResult run = KvUi().RunProcess(EditorProgramPath(), arguments, nullptr);
    // The waiting ends whether or not the process started, so the page is usable again before any
    // error is shown.
    SetWaitingForEditor(false);
    if (!run.started) {
        CStringA text = "Failed to start HTML editor.";
        if (!run.errorText.isEmpty())
            text += "\n\n" + AnsiFromQString(run.errorText);
        Error::KvExceptionText(text, __FILE__, __LINE__).ShowExceptionBox(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR);
        return;
    }
    // Queued, raising the sheet runs once the current event handling has finished rather than
    // inside it.
    QMetaObject::invokeMethod(this, [this] { KvGuard([this] { OnEditorClosed(); }); }, Qt::QueuedConnection);
}

void CPropPageDisclaimerPaths::SetWaitingForEditor(bool waiting)
{
    setEnabled(!waiting);
    // 0 disables every wizard button; afterwards only Back and Next come back.
    Sheet()->SetWizardButtons(waiting ? 0 : PSWIZB_BACK | PSWIZB_NEXT);
    // A disabled Cancel keeps Esc and the close box from ending the wizard too.
    if (auto* cancel = Sheet()->item<QPushButton>(IDCANCEL))
        cancel->setEnabled(!waiting);
}

void CPropPageDisclaimerPaths::OnEditorClosed()
{
    QWidget* sheet = window();
    sheet->raise();
    sheet->activateWindow();
    sheet->setFocus();
}

bool CPropPageDisclaimerPaths::CanCreateFile(const CStringA& path)
{
    KvFsPathA file(path);
    // The trailing separator is stripped so "dir/" is judged as "dir".
    file.RemoveTrailingSeparator();
    if (file.IsEmpty())
        return false;
    const std::string osPath = Platform::ToOsPath(file.view());
    struct stat info;
    // An existing path counts only when it is not a directory.
    if (::stat(osPath.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode);
    // A stat error other than a missing entry, such as no access, counts as not creatable.
    if (errno != ENOENT)
        return false;
    const std::string folder = FolderOf(osPath);
    // Example: a missing "/srv/t/a.html" is creatable when "/srv/t" is a directory with write and
    // search permission.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool CPropPageDisclaimerPaths::IsUnicodeFile(const CStringA& path)
{
    struct stat info;
    // A missing file is not Unicode; OnWizardNext tests existence first for that reason.
    if (!KvFsPathA(path).Exists())
        return false;
    // The reader takes a single byte for UTF-16 (with the zero it puts
    // behind the text); too short for any Unicode form, it is not.
    if (::stat(Platform::ToOsPath(path.view()).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size < 2)
        return false;
    // Otherwise the reader decides by the encoding it detects; only UTF-16 or UTF-8 counts.
    CTextFileReader reader;
    CStringW text;
    reader.ReadText(path, text);
    return reader.IsUtf16() || reader.IsUtf8();
}

bool CPropPageDisclaimerPaths::IsNetworkPath(const CStringA& path)
{
    // Matches paths starting with two backslashes or with two slashes.
    return path.Left(2) == "\\\\" || path.Left(2) == "//";
}
