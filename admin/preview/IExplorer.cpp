/*
 * Keeps one process-wide view factory that CreateExplorer calls for each dialog;
 * SetExplorerFactory swaps it and returns the old one so a test can put it back.
 */
#include "admin/preview/IExplorer.h"

#include <QWidget>

#include "libraries/kvui/KvUiLog.h"

namespace {

ExplorerFactory& Factory()
{
    static ExplorerFactory factory;
    return factory;
}

// Stands in when the program installed no view: the pages go nowhere.
class CBlankExplorer : public IExplorer {
public:
    explicit CBlankExplorer(QWidget* parent) : m_widget(new QWidget(parent)) {}
    QWidget* Widget() override { return m_widget; }
    void Navigate(const QUrl&) override {}
    void WriteDocument(const QString&, const QUrl&) override {}

private:
    QWidget* m_widget;
};

}  // namespace

ExplorerFactory SetExplorerFactory(ExplorerFactory factory)
{
    // The old factory is moved out before the new one goes in, so passing an empty factory clears
    // it and the caller still gets the old one.
    ExplorerFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<IExplorer> CreateExplorer(QWidget* parent)
{
    if (Factory())
        return Factory()(parent);
    // Logged at each creation without a factory; the blank view still lets the dialog build.
    KvUiLogError(QStringLiteral("No HTML view is installed; HTML pages are not shown."));
    return std::make_unique<CBlankExplorer>(parent);
}
