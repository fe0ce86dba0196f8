// The white title band at the top of a settings dialog: a word-wrapped
// title and, when given, an image at its right; a grey line near its
// bottom. The dialog calls Draw from its paint handler.
#pragma once

#include <QFont>
#include <QImage>
#include <QLine>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

class KvDialogHeaderDrawer {
public:
    KvDialogHeaderDrawer();
    virtual ~KvDialogHeaderDrawer();

    void Init(QWidget* window, int bandHeight, const QString& title);
    void InitWithImage(QWidget* window, int bandHeight, const QString& title, const QImage& bitmap, QRgb mask);
    // Nothing while no window is set.
    void Draw(QPainter& painter) const;

    struct Geometry {
        QRect band;
        QLine line;
        QRect title;
        QPoint image;  // top-left corner of the image
    };
    // Where the parts go in a client area of `width` pixels.
    Geometry Layout(int width) const;
    const QFont& TitleFont() const { return m_font; }

private:
    QPointer<QWidget> m_window;
    int m_bandHeight = 100;
    QPixmap m_image;
    QString m_title;
    QFont m_font;
};
