// The program's HTML view over Qt WebEngine: an off-the-record profile, page
// scripts off, and no navigation but the one the program asked for last, so
// a template's links, refreshes, frames and scripts go nowhere.
#pragma once

#include <QPointer>
#include <QTemporaryFile>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "admin/preview/IExplorer.h"

class CExplorerPage;

class CExplorer : public IExplorer {
public:
    explicit CExplorer(QWidget* parent);
    ~CExplorer() override;

    // Makes CExplorer the view of every dialog from now on.
    static void Install();

    QWidget* Widget() override;
    void Navigate(const QUrl& url) override;
    void WriteDocument(const QString& html, const QUrl& base) override;

    QWebEngineView* View() const { return m_view; }

private:
    QPointer<QWebEngineView> m_view;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<CExplorerPage> m_page;
    // A page too large for setHtml, loaded from this file.
    std::unique_ptr<QTemporaryFile> m_largePage;
};
