// The page of the program's HTML view: the settings of the designer's page
// (scripts off, no windows, no remote content for local pages), and one
// main-frame navigation let through for each request of the program. The
// page's own links, refreshes, frames and redirects are refused.
#pragma once

#include "htmleditor/html/webengine/DesignerPage.h"

class CExplorerPage : public Html::DesignerPage {
public:
    CExplorerPage(QWebEngineProfile* profile, QObject* parent);

    // The program is about to load a document.
    void Request() { m_requested = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool m_requested = false;
};
