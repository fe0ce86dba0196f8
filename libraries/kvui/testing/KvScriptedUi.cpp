/*
 * Implements the UI services for tests. Each call records its arguments in public members of
 * KvScriptedUi and takes its answer from the front of a queue, falling back to a default once the
 * queue is empty. Message boxes are put on screen briefly so that keyboard focus moves as it would
 * for a real one. Modal dialogs are shown, their control texts recorded, then handed to
 * modalHandler and closed. KvTestUi holds the one instance, and Reset replaces it whole with a
 * fresh one.
 */
#include "libraries/kvui/testing/KvScriptedUi.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvDataExchange.h"
#include "libraries/kvui/KvDialog.h"

namespace {

// The default answer is IDYES for yes/no and yes/no/cancel boxes and IDOK for any other type. For
// example, MB_YESNO combined with an icon flag masks to MB_YESNO and gives IDYES.
int FirstButton(UINT style)
{
    const UINT type = style & MB_TYPEMASK;
    return type == MB_YESNO || type == MB_YESNOCANCEL ? IDYES : IDOK;
}

// The next scripted answer, or `none` when the script has run out.
template <typename T>
T Next(std::deque<T>& answers, T none = T())
{
    if (answers.empty())
        return none;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

int KvScriptedUi::MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style)
{
    boxes.push_back({text, caption, style});
    // On the screen while it is answered, as on a desktop: it takes the
    // keyboard from the window it came from until it closes.
    // The next key comes once the keyboard has gone back where it was.
    QWindow* before = QGuiApplication::focusWindow();
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.show();
    box.activateWindow();
    // Each wait gives up after 1000 ms and its outcome is ignored, so a platform that never moves
    // focus only costs the wait.
    static_cast<void>(QTest::qWaitFor([&box] { return QGuiApplication::focusWindow() == box.windowHandle(); }, 1000));
    box.hide();
    static_cast<void>(QTest::qWaitFor([before] { return QGuiApplication::focusWindow() == before; }, 1000));
    // The box's own OK button never decides the answer; the script does, or FirstButton when the
    // script has run out.
    return Next(answers, FirstButton(style));
}

QString KvScriptedUi::OpenFileName(QWidget* /*parent*/, const QString& /*caption*/, const QString& initialPath,
                                   const QString& /*filter*/)
{
    fileDialogPaths.push_back(initialPath);
    return Next(fileAnswers);
}

QString KvScriptedUi::SaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                   const QString& filter)
{
    // Save dialogs share the open dialogs' answer queue and path record, so one fileAnswers script
    // serves both kinds.
    return OpenFileName(parent, caption, initialPath, filter);
}

QString KvScriptedUi::FolderName(QWidget* /*parent*/, const QString& /*title*/, const QString& initialFolder)
{
    fileDialogPaths.push_back(initialFolder);
    return Next(folderAnswers);
}

KvOpenResult KvScriptedUi::OpenUrl(const QString& url)
{
    openedUrls.push_back(url);
    // The error text is returned only when openResult is false.
    return {openResult, openResult ? QString() : openError};
}

KvOpenResult KvScriptedUi::OpenFolder(const QString& path)
{
    openedFolders.push_back(path);
    return {openResult, openResult ? QString() : openError};
}

KvProcessResult KvScriptedUi::RunProcess(const QString& program, const QStringList& arguments,
                                         const std::function<void()>& whileWaiting)
{
    runs.push_back({program, arguments});
    // whileWaiting runs once, at once, in place of the wait for a real process; no program is
    // started.
    if (whileWaiting)
        whileWaiting();
    return runResult;
}

int KvScriptedUi::RunModal(QDialog& dialog)
{
    // Shown without exec(), so no modal loop blocks the test while the handler works the controls.
    dialog.show();
    KvRecordedDialog recorded;
    if (const auto* kvDialog = dynamic_cast<const KvDialog*>(&dialog))
        recorded.templateId = kvDialog->TemplateId();
    recorded.title = dialog.windowTitle();
    // Only controls with a non-negative id are recorded, keyed by id; a later control with the
    // same id overwrites an earlier one.
    for (const QWidget* control : dialog.findChildren<QWidget*>())
        if (KvControlId(control) >= 0)
            recorded.texts[KvControlId(control)] = KvControlText(control);
    dialogs.push_back(recorded);
    if (modalHandler)
        modalHandler(dialog);
    // A dialog the handler left open is rejected, so result() reports rejection unless the handler
    // closed it with another result.
    if (dialog.isVisible())
        dialog.reject();
    dialog.hide();
    return dialog.result();
}

QAction* KvScriptedUi::PopupMenu(QMenu& menu, const QPoint& globalPosition)
{
    menuPositions.push_back(globalPosition);
    std::vector<std::pair<int, QString>> offered;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            offered.emplace_back(action->data().toInt(), action->text());
    menuItems.push_back(offered);
    const int command = Next(menuAnswers);
    // Items match when their data() read as an int equals the command id. Command 0, which is also
    // the empty-queue answer, matches nothing, so the menu counts as dismissed.
    for (QAction* action : menu.actions())
        if (command != 0 && action->data().toInt() == command)
            return action;
    return nullptr;
}

// Assigning a new instance clears every queue, record and handler, and puts openResult and
// runResult back to their defaults.
void KvScriptedUi::Reset() { *this = KvScriptedUi(); }

KvScriptedUi& KvTestUi()
{
    static KvScriptedUi ui;
    return ui;
}
