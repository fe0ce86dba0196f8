#include "admin/preview/CExplorer.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

#include "admin/preview/CExplorerPage.h"
#include "platform/win32/FileSystem.h"

namespace {
// setHtml refuses pages over 2 MB; larger ones load from a file.
constexpr qsizetype kLargestInlinePage = 1900 * 1024;
}  // namespace

CExplorer::CExplorer(QWidget* parent)
    : m_view(new QWebEngineView(parent)),
      // Off the record: no cache, cookies or history on disk.
      m_profile(std::make_unique<QWebEngineProfile>()),
      m_page(std::make_unique<CExplorerPage>(m_profile.get(), nullptr))
{
    m_view->setPage(m_page.get());
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
}

// The view belongs to the dialog; the page goes before its profile.
CExplorer::~CExplorer()
{
    if (m_view)
        m_view->setPage(nullptr);
}

void CExplorer::Install()
{
    SetExplorerFactory([](QWidget* parent) -> std::unique_ptr<IExplorer> { return std::make_unique<CExplorer>(parent); });
}

QWidget* CExplorer::Widget() { return m_view; }

void CExplorer::Navigate(const QUrl& url)
{
    m_page->Request();
    m_page->load(url);
}

void CExplorer::WriteDocument(const QString& html, const QUrl& base)
{
    const QByteArray utf8 = html.toUtf8();
    if (utf8.size() <= kLargestInlinePage) {
        m_page->Request();
        m_page->setHtml(html, base);
        return;
    }
    // Its relative references resolve through the page's base element, or
    // not at all.
    const QString folder = QString::fromStdString(Platform::ToOsPath(Platform::GetPrivateTempFolder()));
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("kvpage-XXXXXX.html"));
    if (!file->open() || file->write("\xEF\xBB\xBF") != 3 || file->write(utf8) != utf8.size() || !file->flush())
        return;
    const QUrl url = QUrl::fromLocalFile(file->fileName());
    m_largePage = std::move(file);
    Navigate(url);
}
