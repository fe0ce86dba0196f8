// A check box whose long text wraps onto further lines within its width,
// the indicator beside the first line; a click anywhere on it toggles it.
#pragma once

#include <QCheckBox>

class CWrappingCheckBox : public QCheckBox {
public:
    CWrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};
