// Binds the panel layout engine to widgets placed at fixed positions in a
// dialog (not inside a Qt layout).
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "libraries/kvui/PanelLayout.h"

PanelRect ToPanelRect(const QRect& rect);
QRect ToQRect(const PanelRect& rect);

class QtPanelWindow : public IPanelWindow {
public:
    // `widget` lies inside `dialog` (a direct child or deeper).
    QtPanelWindow(QWidget* widget, QWidget* dialog);

    PanelRect GetRect() const override;
    int GetClientWidth() const override;
    void Move(const PanelRect& rect) override;

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_dialog;
};

inline std::unique_ptr<IPanelWindow> MakePanelWindow(QWidget* widget, QWidget* dialog)
{
    return std::make_unique<QtPanelWindow>(widget, dialog);
}
