/*
 * Adapts a QWidget to the panel engine. It converts between Qt's origin-and-size rectangles and
 * the engine's exclusive edges, and reads and moves the widget in the dialog's coordinates
 * whatever its parent. A destroyed widget or dialog reads as an empty rectangle and ignores moves.
 */
#include "libraries/kvui/QtPanelWindow.h"

// Right and bottom are origin plus size, not QRect::right(), which is one less.
PanelRect ToPanelRect(const QRect& rect) { return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()}; }

QRect ToQRect(const PanelRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

QtPanelWindow::QtPanelWindow(QWidget* widget, QWidget* dialog) : m_widget(widget), m_dialog(dialog) {}

PanelRect QtPanelWindow::GetRect() const
{
    if (!m_widget || !m_dialog)
        return {};
    if (m_widget->parentWidget() == m_dialog)
        return ToPanelRect(m_widget->geometry());
    return ToPanelRect(QRect(m_widget->mapTo(m_dialog, QPoint(0, 0)), m_widget->size()));
}

int QtPanelWindow::GetClientWidth() const { return m_widget ? m_widget->contentsRect().width() : 0; }

void QtPanelWindow::Move(const PanelRect& rect)
{
    if (!m_widget || !m_dialog)
        return;
    QRect target = ToQRect(rect);
    QWidget* parent = m_widget->parentWidget();
    // For a deeper child, the dialog-space top-left is mapped back into the parent's coordinates,
    // which setGeometry expects.
    if (parent && parent != m_dialog)
        target.moveTopLeft(parent->mapFrom(m_dialog, target.topLeft()));
    // The engine does not clamp; a widget cannot be smaller than nothing.
    target.setWidth(std::max(0, target.width()));
    target.setHeight(std::max(0, target.height()));
    m_widget->setGeometry(target);
}
