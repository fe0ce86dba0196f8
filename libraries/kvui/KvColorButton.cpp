/*
 * Shows the current colour as a small square icon, with the colour's name or the automatic text
 * beside it, and lets the user pick a new one from a popup. The popup is built on the first click,
 * then reused by hiding and showing it. Every choice, from a swatch, the automatic entry or the
 * colour dialog, hides the popup and goes through SetColor. SetColor alone updates m_color, the
 * icon and the caption.
 */
#include "libraries/kvui/KvColorButton.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "libraries/kvui/KvUiServices.h"

namespace {

QIcon Swatch(const QColor& color, int size)
{
    // The icon is as tall as a line of the button's font, so the swatch scales with the text.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // An invalid colour leaves the painter's default empty brush, so the automatic entry shows an
    // outline only.
    if (color.isValid())
        painter.setBrush(color);
    // One pixel less than the pixmap keeps the right and bottom edges of the outline inside it.
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

}  // namespace

KvColorButton::KvColorButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, &KvColorButton::ShowPalette);
    // Starts in the automatic state: an empty square and the automatic text.
    SetColor(QColor());
}

const std::vector<QColor>& KvColorButton::StandardColors()
{
    // Built once, on the first call, and shared by every button. Each entry is made opaque by
    // setting the alpha byte.
    static const std::vector<QColor> colors = [] {
        std::vector<QColor> list;
        for (QRgb rgb : {0x000000u, 0x808080u, 0xc0c0c0u, 0xffffffu, 0x800000u, 0xff0000u, 0x808000u, 0xffff00u,
                         0x008000u, 0x00ff00u, 0x008080u, 0x00ffffu, 0x000080u, 0x0000ffu, 0x800080u, 0xff00ffu,
                         0xffa500u, 0xa52a2au, 0xffc0cbu, 0xffd700u})
            list.emplace_back(QRgb(0xff000000u | rgb));
        return list;
    }();
    return colors;
}

void KvColorButton::SetColor(const QColor& color)
{
    // QColor(QRgb) ignores alpha, so a stored colour is always opaque, and name() gives "#rrggbb"
    // to match the swatch names.
    m_color = color.isValid() ? QColor(color.rgb()) : QColor();
    setIcon(Swatch(m_color, fontMetrics().height()));
    setText(m_color.isValid() ? m_color.name() : m_automaticText);
}

void KvColorButton::BuildPalette()
{
    // A Qt::Popup frame closes when the user clicks outside it. As a child of this button, it is
    // destroyed with it.
    m_palette = new QFrame(this, Qt::Popup);
    m_palette->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(m_palette);
    auto* automatic = new QToolButton(m_palette);
    automatic->setObjectName(QStringLiteral("automatic"));
    // The caption is copied now, so later text changes do not reach a palette that already exists.
    automatic->setText(m_automaticText);
    automatic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(automatic, &QToolButton::clicked, this, [this] { Choose(QColor()); });
    layout->addWidget(automatic);

    auto* grid = new QGridLayout();
    grid->setSpacing(2);
    const int size = fontMetrics().height();
    const std::vector<QColor>& colors = StandardColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        auto* swatch = new QToolButton(m_palette);
        swatch->setObjectName(colors[i].name());
        swatch->setToolTip(colors[i].name());
        swatch->setIcon(Swatch(colors[i], size));
        swatch->setAutoRaise(true);
        const QColor color = colors[i];
        // The colour is captured by value, so each swatch keeps its own colour after the loop
        // ends.
        connect(swatch, &QToolButton::clicked, this, [this, color] { Choose(color); });
        // Fills the rows left to right. With 8 columns, entry 19 goes to row 2, column 3.
        grid->addWidget(swatch, static_cast<int>(i) / m_columns, static_cast<int>(i) % m_columns);
    }
    layout->addLayout(grid);

    auto* other = new QToolButton(m_palette);
    other->setObjectName(QStringLiteral("other"));
    other->setText(m_otherText);
    other->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(other, &QToolButton::clicked, this, &KvColorButton::ChooseOther);
    layout->addWidget(other);
}

void KvColorButton::ShowPalette()
{
    if (!m_palette)
        BuildPalette();
    // The size is settled before the frame is placed, so it opens at its full size.
    m_palette->adjustSize();
    // The popup is a top-level window, so the button's bottom-left corner is mapped to screen
    // coordinates.
    m_palette->move(mapToGlobal(QPoint(0, height())));
    m_palette->show();
}

void KvColorButton::Choose(const QColor& color)
{
    if (m_palette)
        m_palette->hide();
    SetColor(color);
}

void KvColorButton::ChooseOther()
{
    if (m_palette)
        m_palette->hide();
    // Opens on black when no colour is set. Qt's own dialog is used instead of the native one.
    QColorDialog dialog(m_color.isValid() ? m_color : QColor(Qt::black), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // A cancelled dialog keeps the current colour. An accepted colour loses any alpha in SetColor.
    if (KvUi().RunModal(dialog) == QDialog::Accepted)
        SetColor(dialog.selectedColor());
}
