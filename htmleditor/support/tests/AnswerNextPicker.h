// What a person does in the next special character picker that opens: the
// picker runs its own modal loop inside its module, so the answer is posted
// before it opens. Clicks the cell `cell` of the first row, or presses Close
// when `cell` is -1; a picker still open afterwards is closed, so no test
// is ever left waiting.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "libraries/kvui/KvControlIds.h"

inline void AnswerNextPicker(int cell)
{
    QTimer::singleShot(0, [cell] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (cell < 0) {
            KvFindControl<QPushButton>(dialog, 2)->click();
        } else {
            QWidget* grid = KvFindControl<QWidget>(dialog, 1000);
            const QPoint point(cell * 25 + 12, 10);
            QMouseEvent release(QEvent::MouseButtonRelease, point, grid->mapToGlobal(point), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid, &release);
        }
        if (dialog->isVisible())
            dialog->reject();
    });
}
