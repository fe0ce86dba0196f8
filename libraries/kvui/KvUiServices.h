// The one seam between the desktop programs and what a person answers or
// the desktop does for them: message boxes and questions, file and folder
// dialogs, the programs' own modal dialogs, choices from popup menus,
// opening a web address or a folder, starting a program and waiting for it.
// The programs use the desktop form; tests install a scripted one, so no
// test ever waits on a real modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/win32/MessageBox.h"
#include "platform/win32/WinTypes.h"

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

// What opening an address or a folder came to; true when it opened.
struct KvOpenResult {
    bool opened = false;
    QString errorText;  // why not, in the program's language

    explicit operator bool() const { return opened; }
};

struct KvProcessResult {
    bool started = false;
    int exitCode = -1;
    QString errorText;  // why it did not start
};

class KvUiServices {
public:
    virtual ~KvUiServices() = default;

    // `style` holds the MB_ buttons and icon; the answer is IDOK, IDCANCEL,
    // IDYES or IDNO. An empty caption is the program's name.
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style) = 0;
    // Each returns the chosen path, or empty when the person cancelled.
    // `filter` is in Qt's form ("Text (*.txt);;All (*)").
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                                 const QString& filter) = 0;
    virtual QString FolderName(QWidget* parent, const QString& title, const QString& initialFolder) = 0;
    // The address goes to the desktop as it is, one argument, never through
    // a command line. Not opened, with the reason, when the desktop could
    // not open it.
    virtual KvOpenResult OpenUrl(const QString& url) = 0;
    virtual KvOpenResult OpenFolder(const QString& path) = 0;
    // Runs a dialog of the program's own modally; its result as exec()
    // gives it (IDOK, IDCANCEL... for the programs' dialogs).
    virtual int RunModal(QDialog& dialog) = 0;
    // Starts the program with its arguments (no shell) and waits until it
    // ends, serving the program's events meanwhile (windows keep painting;
    // disable what must not be used) and calling `whileWaiting`, when
    // given, every 250 ms.
    virtual KvProcessResult RunProcess(const QString& program, const QStringList& arguments,
                                       const std::function<void()>& whileWaiting) = 0;
    // Shows the popup menu at a point of the screen until the person
    // chooses an item (returned) or none (null).
    virtual QAction* PopupMenu(QMenu& menu, const QPoint& globalPosition) = 0;
};

// The services in use: the desktop form unless a test installed others.
KvUiServices& KvUi();
// Installs `services` (null: the desktop form again); returns the previous.
KvUiServices* SetKvUi(KvUiServices* services);

// A message box through the seam.
int KvMessageBox(const QString& text, UINT style = MB_OK, const QString& caption = QString(),
                 QWidget* parent = nullptr);

// Open the address or folder; when the desktop cannot, a box says so and
// why (the exclamation icon, OK). True when it opened.
bool KvOpenUrlOrSay(const QString& url, QWidget* parent = nullptr);
bool KvOpenFolderOrSay(const QString& path, QWidget* parent = nullptr);

// Routes the platform's MessageBoxA (and with it the base library's
// exception boxes) to KvMessageBox.
void InstallKvMessageBoxHook();
