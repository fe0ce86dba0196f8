// Errors of the desktop programs that are not the user's to answer (a
// damaged resource module, a bad resource entry) go to the program's log:
// standard error, one line each.
#pragma once

#include <QString>

void KvUiLogError(const QString& text);
