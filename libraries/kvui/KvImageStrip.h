// Pictures with a mask colour: the pixels of that colour become transparent.
// A strip holds images of one size side by side.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <optional>
#include <vector>

// A copy of `image` with every pixel of the mask colour (alpha ignored) made
// transparent; without a mask the image keeps its own transparency.
QImage KvMaskedImage(const QImage& image, std::optional<QRgb> mask);
QPixmap KvMaskedPixmap(const QImage& image, std::optional<QRgb> mask);

// The cells of a strip, left to right (as many as fit), masked.
std::vector<QPixmap> KvCutStrip(const QImage& strip, QSize cell, std::optional<QRgb> mask);
