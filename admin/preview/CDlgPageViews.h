// What the footer preview and the rule tester share: a resizable dialog
// with a flat toolbar along the top (two view switches and one more
// command), a header framed by a group box under an etched line, and an
// HTML view and a read-only text view stacked in one place, one of them
// visible. Enter never closes it.
#pragma once

#include <initializer_list>
#include <memory>

#include "admin/preview/IExplorer.h"
#include "libraries/kvui/KvGripperDialog.h"
#include "libraries/kvui/KvToolBar2.h"

class QTextEdit;

class CDlgPageViews : public KvGripperDialog {
public:
    CDlgPageViews(int templateId, QWidget* parent);
    ~CDlgPageViews() override;

    // Shows the HTML view and hides the text view, or the other way round.
    void OnViewHtml();
    void OnViewText();

    IExplorer& Explorer() const { return *m_explorer; }
    KvToolBar2* ToolBar() const { return m_toolbar; }

protected:
    // The etched line along the top (`lineId`, the dialog's `width`) and the
    // group box of the header below it (`groupId`, 7 in from both sides,
    // `groupHeight` high), in dialog units.
    void CreateHeader(int lineId, int groupId, int width, int groupHeight);
    // The two views on the rectangle (dialog units), with their ids.
    void CreateViews(int browserId, int textViewId, int x, int y, int width, int height);
    // Toolbar `toolbarId` with the images of bitmap 187, buttons of 130 x 38
    // with their texts beside the images. The controls were placed as if the
    // dialog began below it: they move down by its height, and the dialog
    // grows by as much.
    void CreateToolBar(int toolbarId, std::initializer_list<KvToolBarPosition> positions);
    // The toolbar's buttons that have no key yet get one the dialog does not
    // use.
    void GiveToolBarKeys();

    // Enter, wherever the focus is.
    virtual void OnEnter() {}

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::unique_ptr<IExplorer> m_explorer;
    QTextEdit* m_textView = nullptr;
    KvToolBar2* m_toolbar = nullptr;
};
