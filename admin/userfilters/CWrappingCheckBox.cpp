/*
 * Paints the check box in two steps: the style draws only the indicator, one text line tall, and
 * the text is drawn after it, word-wrapped and indented past the indicator.
 */
#include "admin/userfilters/CWrappingCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void CWrappingCheckBox::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString text = option.text;
    // Clearing the text keeps the style from drawing it on one line.
    option.text.clear();
    // The indicator alone, centred on the first line.
    option.rect.setHeight(fontMetrics().height());
    painter.drawControl(QStyle::CE_CheckBox, option);

    // The indent is the indicator width plus the label spacing.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    painter.drawItemText(rect().adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                         palette(), isEnabled(), text, QPalette::WindowText);
}
