// The HTML view of the footer preview and the rule tester. The program's
// view (CExplorer) runs over Qt WebEngine with page scripts off and refuses
// every navigation it did not start; the dialogs make their view through
// the factory, so tests that need no web engine put a recording one there.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

class IExplorer {
public:
    virtual ~IExplorer() = default;

    // The widget that shows the pages (a child of the parent it was made for).
    virtual QWidget* Widget() = 0;
    // Goes to `url`: a local file or "about:blank".
    virtual void Navigate(const QUrl& url) = 0;
    // Replaces the document by `html`; relative references resolve against
    // `base` (a folder's file URL ending in "/", or empty).
    virtual void WriteDocument(const QString& html, const QUrl& base) = 0;
};

using ExplorerFactory = std::function<std::unique_ptr<IExplorer>(QWidget* parent)>;

// The program installs the WebEngine view at start (CExplorer::Install);
// tests install their own. Returns the previous factory.
ExplorerFactory SetExplorerFactory(ExplorerFactory factory);
// A new view from the installed factory; without one, a view that shows
// nothing and logs that no HTML view is available.
std::unique_ptr<IExplorer> CreateExplorer(QWidget* parent);
