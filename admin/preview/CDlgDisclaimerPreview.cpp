/*
 * Builds the footer preview from fixed template rectangles, then chooses the starting view on
 * first show from which template files exist. RefreshPreview reads the sender field and loads that
 * sender's directory data. It fills each template it finds through a fake log, puts the text page
 * in the text view, and writes the HTML page into the explorer with the template's folder as the
 * base. Browse replaces the sender with the picked user's mail and refreshes.
 */
#include "admin/preview/CDlgDisclaimerPreview.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "admin/preview/CDlgPageViews.h"
#include "admin/preview/CLogFileFakeImpl.h"
#include "admin/preview/DirectoryMail.h"
#include "admin/preview/PreviewPages.h"
#include "admin/preview/TextResources.h"
#include "admin/preview/UserPicker.h"
#include "base/KvException.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/ad/CUserAdData.h"

namespace {

constexpr int kProgramIcon = 128;
constexpr int kUnknownPreviewError = 226;

}  // namespace

CDlgDisclaimerPreview::CDlgDisclaimerPreview(const CStringA& textTemplatePath, const CStringA& htmlTemplatePath,
                                             QWidget* parent)
    : CDlgPageViews(kTemplateId, parent),
      m_sender(GetCurrentUserMailAddress()),
      m_textTemplatePath(textTemplatePath),
      m_htmlTemplatePath(htmlTemplatePath)
{
    BuildControls();
}

CDlgDisclaimerPreview::~CDlgDisclaimerPreview() = default;

void CDlgDisclaimerPreview::BuildControls()
{
    const KvResourceStore& store = KvResourceStore::Instance();
    setWindowTitle(store.DialogText(kTemplateId, 0, QString()));
    // The rectangles below start under the toolbar (CreateToolBar).
    setTemplateSize(341, 246);
    // Both frames stay hidden and only mark the areas that onInitDialog anchors its panels to.
    place(new QWidget(this), kHeaderFrame, 0, 0, 341, 50)->hide();
    place(new QWidget(this), kBrowserFrame, 7, 52, 327, 192)->hide();
    CreateHeader(kLine, kGroup, 341, 44);
    auto* hint = place(new QLabel(store.DialogText(kTemplateId, kHint, QString()), this), kHint, 14, 12, 313, 17);
    hint->setWordWrap(true);
    auto* sender = place(new QLineEdit(this), kSender, 14, 31, 256, 13);
    auto* browse = place(new QPushButton(store.DialogText(kTemplateId, kBrowse, QString()), this), kBrowse, 274, 30,
                         53, 15);
    browse->setAutoDefault(false);
    // Both views take the browser frame's rectangle; the view commands decide which one shows.
    CreateViews(kBrowser, kTextView, 7, 52, 327, 192);
    // Two buttons share one check group so exactly one view switch stays checked, then come a
    // separator and the plain refresh button.
    CreateToolBar(188, {{162, TBSTYLE_CHECKGROUP}, {163, TBSTYLE_CHECKGROUP}, {0, TBSTYLE_SEP}, {164, TBSTYLE_BUTTON}});
    GiveToolBarKeys();
    setTabOrder(sender, browse);

    addCommand(kViewHtml, [this] { OnViewHtml(); });
    addCommand(kViewText, [this] { OnViewText(); });
    addCommand(kRefresh, [this] { RefreshPreview(); });
    connectGuarded(browse, &QPushButton::clicked, [this](bool) { OnBrowseSender(); });
}

void CDlgDisclaimerPreview::onInitDialog()
{
    CDlgPageViews::onInitDialog();
    setWindowIcon(KvResourceStore::Instance().Icon(kProgramIcon));
    // A blank page is loaded before RefreshPreview writes its first document.
    m_explorer->Navigate(QUrl(QStringLiteral("about:blank")));

    // The views resize in both directions, the header fields resize only horizontally, and Browse
    // just moves with the right edge.
    CPanel* views = addPanel<CPanelAnchoredVHSizeable>(item(kBrowserFrame));
    addElement(views, item(kBrowser), kElementVHResizable);
    addElement(views, item(kTextView), kElementVHResizable);
    CPanel* header = addPanel<CPanelAnchoredHSizeable>(item(kHeaderFrame));
    for (int id : {kHint, kGroup, kLine, kSender})
        addElement(header, item(id), kElementHResizable);
    addElement(header, item(kBrowse), kElementFixedMoveable);

    // The stored paths as given, untrimmed, decide which views there are.
    const bool htmlUsable = !m_htmlTemplatePath.IsEmpty() && FileExists(m_htmlTemplatePath, FILE_SHARE_READ);
    const bool textUsable = !m_textTemplatePath.IsEmpty() && FileExists(m_textTemplatePath, FILE_SHARE_READ);
    enableCommand(kViewHtml, htmlUsable);
    enableCommand(kViewText, textUsable);
    // When neither file is usable, the text view is checked and shown even though its command is
    // disabled.
    if (htmlUsable) {
        commands().Check(kViewHtml, true);
        OnViewHtml();
    } else {
        commands().Check(kViewText, true);
        OnViewText();
    }
    RefreshPreview();
}

void CDlgDisclaimerPreview::exchangeFields(KvDataExchange& dx) { DdxText(dx, kSender, m_sender); }

void CDlgDisclaimerPreview::RefreshPreview()
{
    try {
        readFields();
        CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData(m_sender));
        // An empty sender skips the directory load. A failed load shows its error but still builds
        // the pages with the unloaded user data.
        if (!m_sender.IsEmpty() && !user->Load(nullptr, nullptr))
            KvMessageBox(QStringFromAnsi(user->GetLastErrorText()), MB_OK | MB_ICONERROR, QString(), this);

        const CComPtr<ILogFile> log = CreateLogFileFake();
        CStringA htmlPath = m_htmlTemplatePath;
        // Only these copies are trimmed, so the stored paths keep their spaces.
        htmlPath.Trim();
        CStringA textPath = m_textTemplatePath;
        textPath.Trim();
        // A missing file gives an empty footer, and the sample page is still built around it.
        const CStringW htmlFooter = FileExists(htmlPath, FILE_SHARE_READ)
                                        ? LinkFooterPictures(LoadHtmlFooter(log, htmlPath, user), htmlPath)
                                        : CStringW();
        const CStringW textFooter =
            FileExists(textPath, FILE_SHARE_READ) ? LoadTextFooter(log, textPath, user) : CStringW();

        m_textPage = BuildTextPage(textFooter);
        m_textView->setPlainText(QStringFromWide(m_textPage));
        m_htmlPage = BuildHtmlPage(htmlFooter, htmlPath);
        m_explorer->WriteDocument(QStringFromWide(m_htmlPage), TemplateFolderUrl(htmlPath));
    } catch (const Error::KvException& e) {
        // An exception thrown before the pages are assigned leaves both views showing the earlier
        // pages.
        e.ShowExceptionBox(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR);
    } catch (...) {
        KvMessageBox(KvString(kUnknownPreviewError), MB_OK, QString(), this);
    }
}

void CDlgDisclaimerPreview::OnBrowseSender()
{
    std::vector<CStringA> picked;
    // Cancelling, or picking nobody, changes nothing and skips the refresh.
    if (!PickUsers(this, picked) || picked.empty())
        return;
    // The typed sender is read first, so it stays and is previewed when the picked object has no
    // mail address.
    readFields();
    CStringA mail;
    if (ReadObjectMail(picked.front(), mail)) {
        m_sender = mail;
        writeFields();
    }
    RefreshPreview();
}
