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

bool DesignerPage::acceptNavigationRequest(const QUrl&, NavigationType, bool)
{
    return m_loading;
}

QWebEnginePage* DesignerPage::createWindow(WebWindowType)
{
    return nullptr;
}

}  // namespace Html
