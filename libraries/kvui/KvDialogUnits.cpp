/*
 * Derives dialog base units from a font and converts dialog units to pixels with a rounding
 * MulDiv; Rect converts edges, so neighbouring controls share borders.
 */
#include "libraries/kvui/KvDialogUnits.h"

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

KvDialogUnits KvDialogUnits::FromFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded: a 312-pixel advance gives (312/26+1)/2 =
    // (12+1)/2 = 6.
    return KvDialogUnits((letters / 26 + 1) / 2, metrics.height());
}

QRect KvDialogUnits::Rect(int x, int y, int width, int height) const
{
    // Edges are converted, not sizes, so adjacent controls stay adjacent.
    const int left = X(x);
    const int top = Y(y);
    return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

int KvDialogUnits::MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t quotient = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((product < 0) != (c < 0) ? -quotient : quotient);
}
