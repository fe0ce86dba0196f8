/*
 * Paints a dialog's header band. Init or InitWithImage records the window, the band height, the
 * title and an optional masked image. Layout places the parts for a given width, and Draw asks it
 * for the window's current width before filling the band and drawing the line, the image and the
 * wrapped title.
 */
#include "libraries/kvui/KvDialogHeaderDrawer.h"

#include <QPainter>

#include "libraries/kvui/KvImageStrip.h"

KvDialogHeaderDrawer::KvDialogHeaderDrawer() : m_font("Tahoma")
{
    m_font.setPixelSize(13);
    m_font.setWeight(QFont::Normal);
}

KvDialogHeaderDrawer::~KvDialogHeaderDrawer() = default;

void KvDialogHeaderDrawer::Init(QWidget* window, int bandHeight, const QString& title)
{
    m_window = window;
    m_bandHeight = bandHeight;
    m_title = title;
}

void KvDialogHeaderDrawer::InitWithImage(QWidget* window, int bandHeight, const QString& title, const QImage& bitmap,
                                         QRgb mask)
{
    Init(window, bandHeight, title);
    // A null bitmap clears any earlier image, so Layout leaves the full width to the title.
    m_image = bitmap.isNull() ? QPixmap() : KvMaskedPixmap(bitmap, mask);
}

KvDialogHeaderDrawer::Geometry KvDialogHeaderDrawer::Layout(int width) const
{
    // Edges as (left, top, right, bottom) with right and bottom exclusive.
    const int height = m_bandHeight;
    int textRight = width - 10;
    Geometry g;
    g.band = QRect(0, 0, width, height);
    g.line = QLine(0, height - 2, width - 1, height - 2);
    if (m_image.width() > 0 && m_image.height() > 0) {
        // Example: width 400, band 100, a 32x32 image goes to (358, 34), and textRight falls from
        // 390 to 338, the image plus a 20-pixel gap.
        g.image = QPoint(width - m_image.width() - 10,
                         static_cast<int>(static_cast<double>(height - m_image.height()) / 2.0));
        textRight -= m_image.width() + 20;
    }
    g.title = QRect(10, 10, textRight - 10, height - 20);
    return g;
}

void KvDialogHeaderDrawer::Draw(QPainter& painter) const
{
    if (!m_window)
        return;
    const Geometry g = Layout(m_window->width());
    // Saved and restored so the pen and font set here do not carry into the rest of the widget's
    // painting.
    painter.save();
    painter.fillRect(g.band, QColor(254, 254, 254));
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(g.line);
    if (!m_image.isNull())
        painter.drawPixmap(g.image, m_image);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.drawText(g.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_title);
    painter.restore();
}
