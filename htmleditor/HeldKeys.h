// Keys typed while a command of the editor's window finishes. Once its
// sheet closed, keys go to the sheet's window (typed before it closed; that
// window is gone soon after) or to the page while the engine still applies
// the change. They are held and handed to the page in the order typed once
// the command is done and the page has the keys again. Keys typed at once
// after a menu's item, which the window system sent to the closed menu, go
// to the page the same way.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;

class CHeldKeys : public QObject, public QAbstractNativeEventFilter {
public:
    struct Page {
        QWidget* window = nullptr;  // the editor's window
        QWidget* views = nullptr;   // where the views are: keys to it are the page's
        // The command left the page ready to take keys (the window active,
        // the view focused, the engine idle).
        std::function<bool()> ready;
        // Hands a held key to the page as if typed now.
        std::function<void(const QKeyEvent&)> deliver;
    };

    explicit CHeldKeys(Page page);
    ~CHeldKeys() override;

    // The time one command of the window runs.
    class Command {
    public:
        explicit Command(CHeldKeys& keys) : m_keys(keys) { m_keys.BeginCommand(); }
        ~Command() { m_keys.EndCommand(); }
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;

    private:
        CHeldKeys& m_keys;
    };

    void BeginCommand();
    void EndCommand();
    // A dialog of the running command closed: keys go to the editor's window
    // again, and those already typed into the dialog are taken now, while
    // its window is there to take them; clicks read with them wait and are
    // handed on in their turn.
    static void DialogClosed();

    // Past this the keys go to the page even if it never became ready (a
    // window manager that does not activate the window).
    static constexpr int kLongestWaitMs = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys the window system sent to a window of ours that is gone (a sheet
    // destroyed before they were read) are the editor window's: X11 reads
    // them late, and without their window they would be dropped.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool Pending() const { return m_commands > 0 || m_afterDialog || !m_held.empty(); }
    bool Holds(QWidget* receiver) const;
    void StartWaiting();
    void Release();

    Page m_page;
    int m_commands = 0;
    bool m_afterDialog = false;  // keys wait until the page is ready
    bool m_takingDialogKeys = false;
    bool m_releasing = false;
    // A key goes to the page; a click, to the widget it was made on.
    struct Held {
        std::unique_ptr<QEvent> event;
        QPointer<QWidget> clicked;
    };
    std::deque<Held> m_held;
    QTimer m_retry;
    QElapsedTimer m_waiting;
};
