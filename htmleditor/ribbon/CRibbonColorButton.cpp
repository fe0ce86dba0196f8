#include "htmleditor/ribbon/CRibbonColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "libraries/kvui/KvColorButton.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvUiServices.h"

namespace Ribbon {

namespace {

constexpr int kBarHeight = 4;

QColor ToQColor(int color) { return color < 0 ? QColor() : QColor(QRgb(0xFF000000u | static_cast<unsigned>(color))); }

QIcon Box(const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

}  // namespace

CRibbonColorButton::CRibbonColorButton(int command, KvCommandTable* commands, const QPixmap& glyph, int boxSize,
                                       int columns, QWidget* parent)
    : QToolButton(parent), m_command(command), m_commands(commands), m_glyph(glyph), m_popup(new QMenu(this))
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setAutoRaise(true);
    setMenu(m_popup);
    if (m_commands)
        m_commands->Bind(this, m_command);

    auto* panel = new QWidget(m_popup);
    m_entries = new QVBoxLayout(panel);
    m_entries->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout();
    grid->setSpacing(2);
    const int side = boxSize * logicalDpiX() / 96;
    const std::vector<QColor>& colors = KvColorButton::StandardColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        auto* box = new QToolButton(panel);
        const int rgb = static_cast<int>(colors[i].rgb() & 0xFFFFFF);
        box->setObjectName(colors[i].name());
        box->setToolTip(colors[i].name());
        box->setIcon(Box(colors[i], side));
        box->setIconSize(QSize(side, side));
        box->setAutoRaise(true);
        connect(box, &QToolButton::clicked, this, [this, rgb] { Choose(rgb); });
        grid->addWidget(box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    m_entries->addLayout(grid);
    auto* action = new QWidgetAction(m_popup);
    action->setDefaultWidget(panel);
    m_popup->addAction(action);
    SetColor(-1);
}

void CRibbonColorButton::SetColor(int color)
{
    m_color = color;
    QPixmap icon(m_glyph.isNull() ? QSize(16, 16) : m_glyph.size());
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.drawPixmap(0, 0, m_glyph);
    if (color >= 0)
        painter.fillRect(0, icon.height() - kBarHeight, icon.width(), kBarHeight, ToQColor(color));
    painter.end();
    setIcon(QIcon(icon));
}

QToolButton* CRibbonColorButton::AddEntry(const QString& name, const QString& text)
{
    auto* entry = new QToolButton(m_entries->parentWidget());
    entry->setObjectName(name);
    entry->setText(text);
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_entries->addWidget(entry);
    return entry;
}

void CRibbonColorButton::EnableOtherButton(const QString& text, const QString& tooltip)
{
    QToolButton* other = AddEntry(QStringLiteral("other"), text);
    other->setAutoRaise(true);
    other->setToolTip(tooltip);
    connect(other, &QToolButton::clicked, this, &CRibbonColorButton::ChooseOther);
}

void CRibbonColorButton::EnableAutomaticButton(const QString& text, int color)
{
    QToolButton* automatic = AddEntry(QStringLiteral("automatic"), text);
    automatic->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    automatic->setIcon(Box(ToQColor(color), fontMetrics().height()));
    connect(automatic, &QToolButton::clicked, this, [this, color] { Choose(color); });
}

QAction* CRibbonColorButton::AddSubItem(int command, const QString& text)
{
    QAction* item = m_popup->addAction(text);
    if (m_commands)
        m_commands->Bind(item, command);
    return item;
}

void CRibbonColorButton::Choose(int color)
{
    m_popup->close();
    SetColor(color);
    if (m_commands)
        m_commands->Execute(m_command);
}

void CRibbonColorButton::ChooseOther()
{
    m_popup->close();
    QColorDialog dialog(m_color >= 0 ? ToQColor(m_color) : QColor(Qt::black), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (KvUi().RunModal(dialog) == QDialog::Accepted)
        Choose(static_cast<int>(dialog.selectedColor().rgb() & 0xFFFFFF));
}

}  // namespace Ribbon
