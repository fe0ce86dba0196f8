#include "htmleditor/HeldKeys.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// The one editor window whose commands run now.
CHeldKeys* s_current = nullptr;

constexpr int kRetryMs = 10;

bool IsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// Whether the window system's window `id` is one of the application's
// windows that still has its native window.
bool IsLiveWindow(WId id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [id](const QWindow* window) { return window->handle() && window->winId() == id; });
}

bool IsClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

}  // namespace

CHeldKeys::CHeldKeys(Page page) : m_page(std::move(page))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CHeldKeys::Release);
    QApplication::instance()->installEventFilter(this);
    QApplication::instance()->installNativeEventFilter(this);
    s_current = this;
}

CHeldKeys::~CHeldKeys()
{
    if (s_current == this)
        s_current = nullptr;
}

void CHeldKeys::BeginCommand() { ++m_commands; }

void CHeldKeys::EndCommand()
{
    if (m_commands > 0)
        --m_commands;
    if (m_commands == 0 && Pending())
        StartWaiting();
}

void CHeldKeys::DialogClosed()
{
    CHeldKeys* self = s_current;
    if (!self || self->m_commands == 0)
        return;
    self->m_afterDialog = true;
    // New keys go to the editor's window, not wherever the window manager
    // leaves them once the dialog is gone.
    if (self->m_page.window->isVisible())
        self->m_page.window->activateWindow();
    // Keys the window system sent to the dialog before it closed are read
    // and handed on now: once its window is gone they would be dropped.
    self->m_takingDialogKeys = true;
    QGuiApplication::sync();
    self->m_takingDialogKeys = false;
}

bool CHeldKeys::Holds(QWidget* receiver) const
{
    QWidget* window = receiver->window();
    // A dialog or popup that is open takes its own keys.
    if (window == QApplication::activeModalWidget() || window == QApplication::activePopupWidget())
        return false;
    if (!window->isVisible()) {
        if (Pending())
            return true;  // a dialog of the command, closed
        // Keys the window system sent to a menu or dialog of ours that closed
        // before they were read (typed at once after a menu item) are the
        // page's: a closed menu would take them as its access keys.
        return m_page.window->isVisible() && !QApplication::activeModalWidget();
    }
    if (!Pending())
        return false;
    return window == m_page.window &&
           (receiver == window || receiver == m_page.views || m_page.views->isAncestorOf(receiver));
}

bool CHeldKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((!IsKey(type) && !IsClick(type)) || !event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (IsClick(type)) {
        // A click read while the dialog's keys are taken would run in the
        // middle of the command: it waits with the keys (a ribbon button
        // clicked at once after a sheet closed still opens its sheet).
        const QWidget* window = receiver->window();
        if (!m_takingDialogKeys || window == QApplication::activeModalWidget() ||
            window == QApplication::activePopupWidget())
            return false;
        m_held.push_back({std::unique_ptr<QEvent>(event->clone()), receiver});
        return true;
    }
    if (!Holds(receiver))
        return false;
    // A held key runs its shortcut when it is handed on, in its turn.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    m_held.push_back({std::unique_ptr<QEvent>(event->clone()), nullptr});
    if (m_commands == 0 && !m_retry.isActive())
        StartWaiting();
    return true;
}

bool CHeldKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & ~0x80;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
        return false;
    // A release has the same fields as a press.
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const QWindow* editor = m_page.window->windowHandle();
    if (!editor || !editor->handle() || !m_page.window->isVisible() || IsLiveWindow(key->event))
        return false;
    // Handed on as typed into the editor's window: held there, or the page's.
    key->event = static_cast<xcb_window_t>(editor->winId());
    return false;
}

void CHeldKeys::StartWaiting()
{
    m_waiting.start();
    Release();
}

void CHeldKeys::Release()
{
    if (m_commands > 0 || m_releasing)
        return;  // the command's end or the release under way hands them on
    if (!m_page.ready() && m_waiting.elapsed() < kLongestWaitMs) {
        m_retry.start();
        return;
    }
    m_afterDialog = false;
    m_releasing = true;
    while (!m_held.empty()) {
        const Held held = std::move(m_held.front());
        m_held.pop_front();
        if (!IsClick(held.event->type()))
            m_page.deliver(static_cast<const QKeyEvent&>(*held.event));
        else if (held.clicked)
            QCoreApplication::sendEvent(held.clicked, held.event.get());
    }
    m_releasing = false;
    // A held key ran a command with a dialog: what came after it waits.
    if (Pending() && m_commands == 0)
        StartWaiting();
}
