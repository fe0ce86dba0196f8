/*
 * Test helpers for pictures of widgets. One grabs a widget and writes it as a PNG under
 * KV_SCREENSHOT_DIR. The other two measure a picture: whether it is a single colour, and how many
 * pixels lie near a colour.
 */
#include "libraries/kvui/testing/KvScreenshot.h"

#include <QDir>
#include <cstdlib>
#include <QWidget>

QImage KvSaveScreenshot(QWidget* widget, const QString& name)
{
    if (!widget->isVisible())
        widget->show();
    const QImage image = widget->grab().toImage();
    // mkpath also creates any missing parent folders.
    QDir().mkpath(KV_SCREENSHOT_DIR);
    image.save(QString(KV_SCREENSHOT_DIR) + "/" + name + ".png", "PNG");
    return image;
}

bool KvIsBlank(const QImage& image)
{
    // A null picture counts as blank.
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

int KvPixelsNear(const QImage& image, const QColor& colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The distance ignores alpha; (250,10,0) against pure red is 5+10+0 = 15, which is
            // within a tolerance of 30.
            const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue());
            count += distance <= tolerance ? 1 : 0;
        }
    return count;
}
