/*
 * Builds the title band from the height of a frame control and paints it after the dialog's own
 * painting; also makes picture labels from resource bitmaps.
 */
#include "libraries/kvui/KvBandDialog.h"

#include <QLabel>
#include <QPainter>

#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"

void KvBandDialog::initBand(int frameId, const QString& title, int bitmapId, QRgb mask)
{
    const QWidget* frame = item(frameId);
    // A missing frame control gives a band of height 0.
    const int height = frame ? frame->height() : 0;
    if (bitmapId == 0)
        m_band.Init(this, height, title);
    else
        m_band.InitWithImage(this, height, title, KvResourceStore::Instance().Bitmap(bitmapId), mask);
    update();
}

void KvBandDialog::paintEvent(QPaintEvent* event)
{
    KvDialog::paintEvent(event);
    QPainter painter(this);
    m_band.Draw(painter);
}

QLabel* KvPictureStatic(QWidget* parent, int id, int bitmapId, QRgb mask)
{
    auto* label = new QLabel(parent);
    KvSetControlId(label, id);
    label->setPixmap(KvMaskedPixmap(KvResourceStore::Instance().Bitmap(bitmapId), mask));
    label->adjustSize();
    return label;
}
