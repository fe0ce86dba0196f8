/*
 * Gives the desktop versions of the UI services. Message boxes are built from Win32-style style
 * bits: buttons, icon, default button and window flags. File and folder choices go to QFileDialog.
 * Addresses and folders open through the desktop launcher, after checking that one exists.
 * RunProcess starts a child program and keeps the event loop running until the child ends.
 */
#include "libraries/kvui/KvDesktopUi.h"

#include <QApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "libraries/kvui/KvUiTexts.h"

namespace {

// answer is the value MessageBox returns, textId the label's string, and role the QMessageBox
// role.
struct BoxButton {
    int answer;
    int textId;
    QMessageBox::ButtonRole role;
};

// The buttons of a style, labelled in the program's language.
std::vector<BoxButton> ButtonsFor(UINT style)
{
    static const BoxButton ok{IDOK, kIdsButtonOk, QMessageBox::AcceptRole};
    static const BoxButton cancel{IDCANCEL, kIdsButtonCancel, QMessageBox::RejectRole};
    static const BoxButton yes{IDYES, kIdsButtonYes, QMessageBox::YesRole};
    static const BoxButton no{IDNO, kIdsButtonNo, QMessageBox::NoRole};
    // Any type besides these three, such as MB_OK, gets a single OK button.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    default:
        return {ok};
    }
}

QMessageBox::Icon IconFor(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

}  // namespace

int KvDesktopUi::MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style)
{
    // An empty caption falls back to the application's display name.
    QMessageBox box(IconFor(style), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::NoButton, parent);
    if (style & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const std::vector<BoxButton> buttons = ButtonsFor(style);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const BoxButton& button : buttons)
        answers.emplace_back(box.addButton(KvUiText(button.textId), button.role), button.answer);
    // The default-button bits pick an index, so MB_DEFBUTTON2 (0x100) gives 1.
    // MB_YESNOCANCEL|MB_DEFBUTTON3 makes Cancel the default, while an index past the buttons, as
    // with MB_OK|MB_DEFBUTTON2, falls back to the first.
    const size_t preferred = (style & MB_DEFMASK) >> 8;
    // addButton with a role creates a QPushButton, so the cast holds.
    box.setDefaultButton(static_cast<QPushButton*>(answers[preferred < answers.size() ? preferred : 0].first));
    // Esc answers the last button: Cancel, or No where there is no Cancel.
    box.setEscapeButton(answers.back().first);
    if (style & MB_SETFOREGROUND)
        box.activateWindow();
    box.exec();
    // Maps the clicked button back to its answer. When none matches, the last button's answer is
    // returned, as for Esc.
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    return answers.back().second;
}

QString KvDesktopUi::OpenFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                  const QString& filter)
{
    // An empty string when the user cancels, and the same for the two dialogs below.
    return QFileDialog::getOpenFileName(parent, caption, initialPath, filter);
}

QString KvDesktopUi::SaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                  const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, initialPath, filter);
}

QString KvDesktopUi::FolderName(QWidget* parent, const QString& title, const QString& initialFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, initialFolder);
}

namespace {

// Qt hands addresses and folders to the desktop's launcher; without one it
// only writes a warning, so the launcher is looked for first.
KvOpenResult OpenWithDesktop(const QUrl& url)
{
    const QString platform = QGuiApplication::platformName();
    // Only X11 and Wayland sessions need xdg-open; other platforms go straight to openUrl.
    const bool desktop = platform.startsWith("xcb") || platform.startsWith("wayland");
    if (desktop && QStandardPaths::findExecutable("xdg-open").isEmpty())
        return {false, KvUiText(kIdsNoLauncher)};
    if (!QDesktopServices::openUrl(url))
        return {false, KvUiText(kIdsLauncherFailed)};
    return {true, QString()};
}

}  // namespace

KvOpenResult KvDesktopUi::OpenUrl(const QString& url) { return OpenWithDesktop(QUrl(url)); }

// A local path becomes a file URL, so the folder opens in the desktop's file manager.
KvOpenResult KvDesktopUi::OpenFolder(const QString& path) { return OpenWithDesktop(QUrl::fromLocalFile(path)); }

int KvDesktopUi::RunModal(QDialog& dialog) { return dialog.exec(); }

// The chosen action, or null when the menu is closed without a choice.
QAction* KvDesktopUi::PopupMenu(QMenu& menu, const QPoint& globalPosition) { return menu.exec(globalPosition); }

KvProcessResult KvDesktopUi::RunProcess(const QString& program, const QStringList& arguments,
                                        const std::function<void()>& whileWaiting)
{
    QProcess process;
    // The child's output goes straight to this process's stdout and stderr.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // A start failure returns false, exit code -1 and Qt's error text.
    if (!process.waitForStarted())
        return {false, -1, process.errorString()};
    // The wait serves the program's events (painting, timers; input where
    // the windows allow it) until the program ends.
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer ticks;
    ticks.setInterval(250);
    if (whileWaiting)
        QObject::connect(&ticks, &QTimer::timeout, &wait, whileWaiting);
    ticks.start();
    // A child that has already ended would never emit finished to quit the loop, so the loop is
    // skipped.
    if (process.state() != QProcess::NotRunning)
        wait.exec();
    // A crash reports -1, while a normal end reports the child's exit code.
    return {true, process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString()};
}
