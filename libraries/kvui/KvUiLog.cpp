/*
 * Writes one warning line, prefixed "Error:", through Qt's logging.
 */
#include "libraries/kvui/KvUiLog.h"

#include <QDebug>

void KvUiLogError(const QString& text) { qWarning().noquote() << "Error:" << text; }
