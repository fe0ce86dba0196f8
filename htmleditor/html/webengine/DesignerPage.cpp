#include "htmleditor/html/webengine/DesignerPage.h"

#include <QWebEngineSettings>

namespace Html {

DesignerPage::DesignerPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    QWebEngineSettings* page = settings();
    page->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    page->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    page->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    page->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    page->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

void DesignerPage::SetLoading(bool loading)
{
    m_loading = loading;
    m_navigationAllowed = loading;
}

bool DesignerPage::acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame)
{
    // The engine's own load is the one navigation a document gets: a
    // refresh the template asks for (to about:blank too) would replace the
    // template with another page, also while it is still loading.
    if (!m_loading || !m_navigationAllowed || !isMainFrame)
        return false;
    m_navigationAllowed = false;
    return true;
}

QWebEnginePage* DesignerPage::createWindow(WebWindowType)
{
    return nullptr;
}

}  // namespace Html
