// The designer's page: it goes only where the engine sends it (no link
// clicks, dropped files or new windows), and shows the administrator's
// template with the page's own scripts off. The administration program's
// HTML views take its settings and decide on navigation themselves.
#pragma once

#include <QWebEnginePage>

namespace Html {

class DesignerPage : public QWebEnginePage {
    Q_OBJECT

public:
    DesignerPage(QWebEngineProfile* profile, QObject* parent);

    // Set while the engine itself loads a document; the first navigation
    // of the main frame after it is the load, every other is refused.
    void SetLoading(bool loading);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool m_loading = false;
    bool m_navigationAllowed = false;
};

}  // namespace Html
