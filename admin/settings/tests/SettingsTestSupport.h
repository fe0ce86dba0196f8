// What the settings windows' tests share: the table check of a window's
// controls and texts, its picture, and the rule and tool settings they
// start from.
#pragma once

#include <QString>
#include <initializer_list>

#include "admin/tests/support/AdminFixture.h"

class QWidget;

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct ControlText {
    int id;
    const char* text;  // UTF-8; null: only the control's presence counts
};

// Each control is found by its id and shows its text (KvControlText).
void ExpectControls(const QWidget& window, std::initializer_list<ControlText> controls);
// Each text is shown by one of the window's labels (labels without an id).
void ExpectLabels(const QWidget& window, std::initializer_list<const char*> texts);
// Writes the window's picture into the screenshots and checks it is not blank.
void ExpectPicture(QWidget& window, const QString& name);
