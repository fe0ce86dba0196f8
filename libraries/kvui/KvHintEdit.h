// An edit whose text starts as a hint to be typed over ("[Type any name]"):
// while its text is still the hint, the hint is selected whenever the edit
// gets the focus (by Tab, by a click or when its page opens), so the first
// key typed replaces it. Once the text differs it is an edit like any other.
#pragma once

#include <QString>

class QLineEdit;

void KvSelectHintOnFocus(QLineEdit* edit, const QString& hint);
