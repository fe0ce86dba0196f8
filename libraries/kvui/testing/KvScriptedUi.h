// The UI seam as tests drive it: every message box is shown for a moment,
// recorded and answered from a script (without one, by its first button),
// file and folder dialogs and popup menus take scripted answers, opened
// addresses and started programs are recorded. A modal dialog is shown
// without a modal loop, recorded, and handed to `modalHandler`, which may
// read and work its controls; one still open afterwards is cancelled.
#pragma once

#include <QPoint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "libraries/kvui/KvUiServices.h"

struct KvRecordedBox {
    QString text;
    QString caption;
    UINT style = 0;
};

// A modal dialog as it opened: its template id (-1 when it has none), title,
// and the text of each control that has an id.
struct KvRecordedDialog {
    int templateId = -1;
    QString title;
    std::map<int, QString> texts;
};

struct KvRecordedRun {
    QString program;
    QStringList arguments;
};

class KvScriptedUi : public KvUiServices {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                         const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& title, const QString& initialFolder) override;
    KvOpenResult OpenUrl(const QString& url) override;
    KvOpenResult OpenFolder(const QString& path) override;
    int RunModal(QDialog& dialog) override;
    KvProcessResult RunProcess(const QString& program, const QStringList& arguments,
                               const std::function<void()>& whileWaiting) override;
    // Chooses the item of the next command id of `menuAnswers` (none for 0
    // or when there is none).
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPosition) override;

    // Forgets what was recorded and scripted.
    void Reset();

    std::vector<KvRecordedBox> boxes;
    std::deque<int> answers;
    std::deque<QString> fileAnswers;    // open and save dialogs; empty: cancelled
    std::deque<QString> folderAnswers;  // empty: cancelled
    std::vector<QString> fileDialogPaths;  // the initial path or folder each dialog got
    std::vector<QString> openedUrls;
    std::vector<QString> openedFolders;
    bool openResult = true;
    QString openError;  // the reason given when openResult is false
    std::function<void(QDialog&)> modalHandler;
    std::vector<KvRecordedDialog> dialogs;  // each modal dialog as it opened
    std::vector<KvRecordedRun> runs;
    KvProcessResult runResult{true, 0, QString()};
    std::deque<int> menuAnswers;
    std::vector<QPoint> menuPositions;  // where each popup menu was shown
    // The command ids and texts each popup menu offered, in menu order.
    std::vector<std::vector<std::pair<int, QString>>> menuItems;
};

// The scripted UI that the test main installs for every test.
KvScriptedUi& KvTestUi();
