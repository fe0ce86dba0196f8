#include "htmleditor/HeldKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The one editor window whose commands run now.
CHeldKeys* s_current = nullptr;

constexpr int kRetryMs = 10;

bool IsKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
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
    if (!Pending())
        return false;
    QWidget* window = receiver->window();
    // A dialog or popup that is open takes its own keys.
    if (window == QApplication::activeModalWidget() || window == QApplication::activePopupWidget())
        return false;
    if (!window->isVisible())
        return true;  // a dialog of the command, closed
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
        // A click while the dialog's keys are taken would run in the middle
        // of the command: it counts for nothing, as on a busy window.
        const QWidget* window = receiver->window();
        return m_takingDialogKeys && window != QApplication::activeModalWidget() &&
               window != QApplication::activePopupWidget();
    }
    if (!Holds(receiver))
        return false;
    // A held key runs its shortcut when it is handed on, in its turn.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    m_held.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    if (m_commands == 0 && !m_retry.isActive())
        StartWaiting();
    return true;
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
        const std::unique_ptr<QKeyEvent> key = std::move(m_held.front());
        m_held.pop_front();
        m_page.deliver(*key);
    }
    m_releasing = false;
    // A held key ran a command with a dialog: what came after it waits.
    if (Pending() && m_commands == 0)
        StartWaiting();
}
