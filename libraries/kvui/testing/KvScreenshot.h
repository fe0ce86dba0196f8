// Pictures of windows for people to look at: written as PNG into the build
// folder's screenshots/, never compared with anything.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Grabs the widget (shown first when it is hidden) and writes
// <screenshots>/<name>.png; returns the picture.
QImage KvSaveScreenshot(QWidget* widget, const QString& name);
// True when every pixel has the same colour.
bool KvIsBlank(const QImage& image);
// How many pixels lie within `tolerance` of `colour` (the sum of the
// differences of red, green and blue).
int KvPixelsNear(const QImage& image, const QColor& colour, int tolerance);
