/*
 * Makes the pixels of one mask colour transparent and cuts a strip of equal cells into pixmaps.
 * KvCutStrip masks the whole strip once through KvMaskedImage, then copies each cell out of it.
 */
#include "libraries/kvui/KvImageStrip.h"

QImage KvMaskedImage(const QImage& image, std::optional<QRgb> mask)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (!mask)
        return out;
    // Only the RGB bits are compared, so pixels of the mask colour match at any alpha, and each
    // match becomes fully transparent black.
    const QRgb key = *mask & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
    }
    return out;
}

QPixmap KvMaskedPixmap(const QImage& image, std::optional<QRgb> mask)
{
    return QPixmap::fromImage(KvMaskedImage(image, mask));
}

std::vector<QPixmap> KvCutStrip(const QImage& strip, QSize cell, std::optional<QRgb> mask)
{
    std::vector<QPixmap> cells;
    if (strip.isNull() || cell.width() <= 0 || cell.height() <= 0)
        return cells;
    const QImage masked = KvMaskedImage(strip, mask);
    // A strip 50 wide with 16-wide cells gives three cells (x = 0, 16, 32), and the 2 columns left
    // over are dropped.
    for (int x = 0; x + cell.width() <= masked.width(); x += cell.width())
        cells.push_back(QPixmap::fromImage(masked.copy(x, 0, cell.width(), cell.height())));
    return cells;
}
