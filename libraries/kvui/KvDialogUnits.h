// Dialog units to pixels, as the dialog manager computes them: the base
// units are the dialog font's average character width (of the 52 letters,
// rounded) and its height; x = dlu * baseX / 4, y = dlu * baseY / 8, each
// rounded to the nearest pixel.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class KvDialogUnits {
public:
    KvDialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
    static KvDialogUnits FromFont(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int X(int dlu) const { return MulDiv(dlu, m_baseX, 4); }
    int Y(int dlu) const { return MulDiv(dlu, m_baseY, 8); }
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }

    // a * b / c rounded half away from zero; -1 when c is 0.
    static int MulDiv(int a, int b, int c);

private:
    int m_baseX;
    int m_baseY;
};
