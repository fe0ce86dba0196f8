/*
 * Builds the up-down control from two stacked, auto-repeating arrow buttons that call StepBy with
 * +1 or -1. The value lives only as text in the buddy edit, which is read and rewritten on every
 * step.
 */
#include "libraries/kvui/KvSpinButton.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The arrows take no focus, so clicking one leaves the focus in the buddy edit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return button;
}

}  // namespace

KvSpinButton::KvSpinButton(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton* up = MakeArrow(this, Qt::UpArrow);
    QToolButton* down = MakeArrow(this, Qt::DownArrow);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void KvSpinButton::SetRange(int minimum, int maximum)
{
    // Reversed bounds are swapped, so SetRange(10, 1) gives 1..10.
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
}

void KvSpinButton::StepBy(int steps)
{
    if (!m_buddy || !m_buddy->isEnabled())
        return;
    bool ok = false;
    const qlonglong number = m_buddy->text().trimmed().toLongLong(&ok);
    // A number far outside the range stays outside it after any step;
    // bounding it first keeps the sum from overflowing.
    constexpr qlonglong kFar = qlonglong(1) << 40;
    const qlonglong value =
        ok ? std::clamp<qlonglong>(std::clamp(number, -kFar, kFar) + steps, m_minimum, m_maximum) : m_minimum;
    m_buddy->setText(QString::number(value));
}
