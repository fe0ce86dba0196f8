/*
 * Builds the rule tester dialog and runs its tests. BuildControls lays out the header, the address
 * edits with their Browse buttons, the trace and the HTML and text views, and wires the toolbar
 * commands. onInitDialog adds the resize panels, selects the HTML view, and loads the last
 * addresses into m_sender and m_recipients before writeFields shows them. OnTest reads the edits,
 * asks m_tester to Select and then to MakePages, and shows the trace and the pages or a message
 * box. readFields and writeFields move values between the edits and the members through
 * exchangeFields. Closing the dialog saves the addresses through CIniReader.
 */
#include "admin/tester/CDlgTestRules.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <iterator>

#include "admin/preview/CDlgPageViews.h"
#include "admin/preview/DirectoryMail.h"
#include "admin/preview/UserPicker.h"
#include "admin/tester/CIniReader.h"
#include "base/KvException.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/KvUiServices.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr int kTesterIcon = 204;
constexpr int kMissingAddresses = 237;
constexpr int kUnknownTestError = 227;

// LoadLastAddresses and SaveLastAddresses use this section and these keys in the INI file.
constexpr const char* kIniSection = "TestRules";
constexpr const char* kSenderKey = "SenderAddress";
constexpr const char* kRecipientKey = "RecipientAddress";

// The label is parented to the dialog; its buddy takes the focus when the label's mnemonic is
// pressed.
QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// m_tester is built from a reference to `rules`. The controls are created here, so they exist
// before onInitDialog arranges them.
CDlgTestRules::CDlgTestRules(const CRuleDescContainer& rules, QWidget* parent)
    : CDlgPageViews(kTemplateId, parent), m_tester(rules)
{
    BuildControls();
}

CDlgTestRules::~CDlgTestRules() = default;

void CDlgTestRules::BuildControls()
{
    const KvResourceStore& store = KvResourceStore::Instance();
    const auto text = [&store](int id) { return store.DialogText(kTemplateId, id, QString()); };
    setWindowTitle(text(0));
    // The rectangles below start under the toolbar (CreateToolBar).
    setTemplateSize(400, 286);
    // Hidden placeholders; their rectangles serve as panel frames in onInitDialog.
    place(new QWidget(this), kHeaderFrame, 0, 0, 400, 139)->hide();
    place(new QWidget(this), kViewFrame, 7, 141, 386, 145)->hide();
    CreateHeader(kLine, kGroup, 400, 38);
    place(new QLabel(text(kDescription), this), kDescription, 14, 12, 372, 27)->setWordWrap(true);

    // The labels have no id of their own: their texts are kept under the
    // negated id of the edit they name.
    auto* sender = place(new QLineEdit(this), kSender, 80, 47, 256, 13);
    Label(this, text(-kSender), sender)->setGeometry(units().Rect(7, 49, 70, 8));
    auto* browseSender = place(new QPushButton(text(kBrowseSender), this), kBrowseSender, 340, 46, 53, 15);
    auto* recipients = place(new QLineEdit(this), kRecipients, 80, 64, 256, 13);
    Label(this, text(-kRecipients), recipients)->setGeometry(units().Rect(7, 66, 70, 8));
    auto* browseRecipients = place(new QPushButton(text(kBrowseRecipients), this), kBrowseRecipients, 340, 63, 53, 15);
    // Without this, Enter in an edit could press a Browse button; OnEnter decides what Enter does.
    for (QPushButton* button : {browseSender, browseRecipients})
        button->setAutoDefault(false);
    m_traceView = place(new QTextEdit(this), kTraceView, 7, 81, 386, 56);
    // A hidden twin of the trace view's rectangle, used as the trace's panel frame.
    m_traceFrame = new QWidget(this);
    m_traceFrame->setGeometry(units().Rect(7, 81, 386, 56));
    m_traceFrame->hide();
    m_traceView->setReadOnly(true);
    // Half-inch tab stops, as the trace was meant to be read.
    m_traceView->setTabStopDistance(m_traceView->logicalDpiX() / 2.0);

    CreateViews(kBrowser, kTextView, 7, 141, 386, 145);
    CreateToolBar(185, {{153, TBSTYLE_CHECKGROUP}, {160, TBSTYLE_CHECKGROUP}, {0, TBSTYLE_SEP}, {161, TBSTYLE_BUTTON}});
    // Test has the mnemonic of its first letter (Alt+T), shown underlined.
    QAction* test = m_toolbar->CommandAction(kTest);
    test->setIconText(u'&' + test->text());
    GiveToolBarKeys();

    // Tab goes through the addresses to Test, the view switches and the views.
    QWidget* order[] = {sender,
                        browseSender,
                        recipients,
                        browseRecipients,
                        m_toolbar->CommandButton(kTest),
                        m_toolbar->CommandButton(kViewHtml),
                        m_toolbar->CommandButton(kViewText),
                        m_traceView,
                        m_explorer->Widget(),
                        m_textView};
    // Toolbar buttons and similar widgets may refuse focus. Giving them TabFocus lets them join
    // the chain, while the others keep their own policy.
    for (QWidget* control : order)
        if (control->focusPolicy() == Qt::NoFocus)
            control->setFocusPolicy(Qt::TabFocus);
    // Each widget is chained to the next, so a widget missing from `order` drops out of this
    // sequence.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    addCommand(kTest, [this] { OnTest(); });
    addCommand(kViewHtml, [this] { OnViewHtml(); });
    addCommand(kViewText, [this] { OnViewText(); });
    connectGuarded(browseSender, &QPushButton::clicked, [this](bool) { OnBrowseSender(); });
    connectGuarded(browseRecipients, &QPushButton::clicked, [this](bool) { OnBrowseRecipients(); });
}

void CDlgTestRules::onInitDialog()
{
    CDlgPageViews::onInitDialog();
    setWindowIcon(KvResourceStore::Instance().Icon(kTesterIcon));

    // The trace and the sample page share the height the window gains, half
    // and half: the trace grows downwards, the views below it move down by
    // as much and grow by the rest.
    CPanel* views = addPanel<CPanelVShared>(item(kViewFrame), 50, 100);
    addElement(views, item(kBrowser), kElementVHResizable);
    addElement(views, item(kTextView), kElementVHResizable);
    CPanel* trace = addPanel<CPanelVShared>(m_traceFrame, 0, 50);
    addElement(trace, m_traceView, kElementVHResizable);
    // The header's edits, description and lines widen with the window, while the Browse buttons
    // keep their size and move with the right edge.
    CPanel* header = addPanel<CPanelAnchoredHSizeable>(item(kHeaderFrame));
    for (int id : {kDescription, kLine, kGroup, kSender, kRecipients})
        addElement(header, item(id), kElementHResizable);
    for (int id : {kBrowseSender, kBrowseRecipients})
        addElement(header, item(id), kElementFixedMoveable);

    m_explorer->Navigate(QUrl(QStringLiteral("about:blank")));
    // Checking the HTML command and calling its handler makes the HTML view the one shown when the
    // dialog opens.
    commands().Check(kViewHtml, true);
    OnViewHtml();
    // The addresses are loaded before writeFields so that they appear in the edits; values that
    // are missing or blank leave the members as they were.
    LoadLastAddresses();
    writeFields();
}

void CDlgTestRules::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kSender, m_sender);
    DdxText(dx, kRecipients, m_recipients);
}

CStringA CDlgTestRules::LastAddressesFile()
{
    // Any failure, whether no application-data folder or a subfolder that cannot be made, yields
    // an empty path, and loading and saving are then skipped.
    KvFsPathA folder = GetAppDataSubfolder("Karvelo");
    if (folder.IsEmpty())
        return CStringA();
    folder.Append("Ordanza");
    if (!CreateDirectoryTree(folder))
        return CStringA();
    return folder.Combine("KarveloOrdanza.ini");
}

void CDlgTestRules::LoadLastAddresses()
{
    const CStringA file = LastAddressesFile();
    if (file.IsEmpty())
        return;
    const CIniReader ini(file);
    CStringA sender = ini.GetString(kIniSection, kSenderKey);
    // Trim works on the local copy and returns it, so "  a@b  " is kept as "a@b", and a value of
    // spaces alone is ignored.
    if (!sender.Trim().IsEmpty())
        m_sender = sender;
    CStringA recipients = ini.GetString(kIniSection, kRecipientKey);
    if (!recipients.Trim().IsEmpty())
        m_recipients = recipients;
}

void CDlgTestRules::SaveLastAddresses()
{
    // The edits are read first, so addresses typed but never tested are saved too. Empty values
    // are written as well, and LoadLastAddresses later ignores them.
    readFields();
    const CStringA file = LastAddressesFile();
    if (file.IsEmpty())
        return;
    const CIniReader ini(file);
    ini.WriteString(kIniSection, kSenderKey, m_sender);
    ini.WriteString(kIniSection, kRecipientKey, m_recipients);
}

void CDlgTestRules::OnTest()
{
    try {
        // Clearing first means that a run which stops at a message box or an exception shows
        // nothing from the run before it.
        ClearResult();
        readFields();
        const CRuleTester::Selection selection = m_tester.Select(m_sender, m_recipients);
        // Both address outcomes end with a box before any trace is shown.
        if (selection.outcome == CRuleTester::Outcome::MissingAddresses) {
            KvMessageBox(KvString(kMissingAddresses), MB_OK, QString(), this);
            return;
        }
        if (selection.outcome == CRuleTester::Outcome::SenderNotFound) {
            KvMessageBox(QStringFromAnsi(selection.errorText), MB_OK | MB_ICONERROR, QString(), this);
            return;
        }
        ShowTrace(selection.trace);
        // With no rule picked, the trace still shows why, and both views are blank.
        if (selection.outcome == CRuleTester::Outcome::NoRule) {
            m_textView->clear();
            m_htmlPage = kBlankTestPage;
            m_explorer->WriteDocument(QStringFromWide(m_htmlPage), QUrl());
            return;
        }
        const CRuleTester::Pages pages = m_tester.MakePages(selection);
        m_textView->setPlainText(QStringFromWide(pages.textPage));
        m_htmlPage = pages.htmlPage;
        // Whichever view is visible stays visible.
        m_explorer->Navigate(QUrl::fromLocalFile(QString::fromStdString(Platform::ToOsPath(pages.pagePath.view()))));
    } catch (const Error::KvException& e) {
        e.ShowExceptionBox(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR);
    } catch (...) {
        KvMessageBox(KvString(kUnknownTestError), MB_OK, QString(), this);
    }
}

void CDlgTestRules::ClearResult()
{
    // A run that stops at a message shows no footer of the run before it.
    m_traceView->clear();
    m_textView->clear();
    // The browser already holds nothing or the blank page, so writing it again is skipped.
    if (m_htmlPage.IsEmpty() || m_htmlPage == kBlankTestPage)
        return;
    m_htmlPage = kBlankTestPage;
    m_explorer->WriteDocument(QStringFromWide(m_htmlPage), QUrl());
}

void CDlgTestRules::ShowTrace(const std::vector<CTraceLine>& lines)
{
    QTextCursor cursor(m_traceView->document());
    // After ClearResult the end is also the start, so each run's trace stands alone.
    cursor.movePosition(QTextCursor::End);
    for (const CTraceLine& line : lines) {
        // Each line sets its own weight: only the top-level lines are bold.
        QTextCharFormat format;
        format.setFontWeight(line.depth == 1 ? QFont::Bold : QFont::Normal);
        // Depth 1 gets no tab and depth 3 gets two. A depth of 0 or less gets no tab and normal
        // weight. Each line ends with a new block, so the trace ends with an empty line.
        cursor.insertText(QString(std::max(line.depth - 1, 0), u'\t') + QStringFromAnsi(line.text), format);
        cursor.insertBlock();
    }
}

void CDlgTestRules::OnEnter()
{
    // Enter presses the button that has the focus; anywhere else it is Test.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
        button->click();
    else
        OnTest();
}

void CDlgTestRules::OnBrowseSender()
{
    std::vector<CStringA> picked;
    // A cancelled pick or an empty selection leaves the field untouched.
    if (!PickUsers(this, picked) || picked.empty())
        return;
    // The edits are read before the change, so text typed in the other edit survives writeFields.
    readFields();
    CStringA mail;
    // Only the first pick is used; if it has no mail address, the sender keeps its earlier value.
    if (ReadObjectMail(picked.front(), mail))
        m_sender = mail;
    writeFields();
}

void CDlgTestRules::OnBrowseRecipients()
{
    std::vector<CStringA> picked;
    if (!PickUsers(this, picked) || picked.empty())
        return;
    readFields();
    // The picks replace the field. Each address is followed by ';', so picking a@x and b@y gives
    // "a@x;b@y;". Picks without mail are skipped, and if none have mail the field is left empty.
    m_recipients.Empty();
    for (const CStringA& path : picked) {
        CStringA mail;
        if (ReadObjectMail(path, mail)) {
            m_recipients += mail;
            m_recipients += ";";
        }
    }
    writeFields();
}

void CDlgTestRules::closeEvent(QCloseEvent* event)
{
    // The addresses are saved inside KvGuard before the base class handles the close.
    KvGuard([this] { SaveLastAddresses(); });
    CDlgPageViews::closeEvent(event);
}
