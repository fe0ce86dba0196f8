// A settings dialog with the white title band at its top: the band covers a
// hidden frame control of the template and is painted behind the controls.
// Its sections show 48 x 48 pictures on static controls.
#pragma once

#include <QRgb>

#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvDialogHeaderDrawer.h"

class QLabel;

class KvBandDialog : public KvDialog {
public:
    using KvDialog::KvDialog;

    const KvDialogHeaderDrawer& Band() const { return m_band; }

protected:
    // The band as high as the frame control `frameId`, with the title and,
    // unless `bitmapId` is 0, the bitmap (its `mask` colour transparent).
    void initBand(int frameId, const QString& title, int bitmapId = 0, QRgb mask = 0);
    void paintEvent(QPaintEvent* event) override;

private:
    KvDialogHeaderDrawer m_band;
};

// A static control with the id `id` showing the bitmap `bitmapId` of the
// resources, its `mask` colour transparent, sized to the picture.
QLabel* KvPictureStatic(QWidget* parent, int id, int bitmapId, QRgb mask);
