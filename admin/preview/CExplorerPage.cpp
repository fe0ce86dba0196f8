#include "admin/preview/CExplorerPage.h"

CExplorerPage::CExplorerPage(QWebEngineProfile* profile, QObject* parent) : Html::DesignerPage(profile, parent)
{
    // Whatever starts loading has been let through, or needed no leave.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_requested = false; });
}

bool CExplorerPage::acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame)
{
    if (!isMainFrame)
        return false;
    const bool accept = m_requested;
    m_requested = false;
    return accept;
}
