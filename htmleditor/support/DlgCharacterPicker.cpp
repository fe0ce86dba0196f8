/*
 * Lays out the picker dialog in dialog units: the grid on the left, then a column holding a
 * preview area, three read-only fields and Close. The grid's hover and click handlers both go
 * through ShowCharacter. That method fills the fields and the m_code, m_number and m_hex strings,
 * then repaints the preview area. The dialog paints the preview itself, inside the geometry of a
 * hidden placeholder widget, which paintEvent finds again by its control id. A click also accepts
 * the dialog, and that is how callers tell a choice from Close.
 */
#include "htmleditor/support/DlgCharacterPicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvDialogUnits.h"

namespace {

constexpr int kPreviewId = 1002;
constexpr int kHexId = 1003;
constexpr int kCodeId = 1004;
constexpr int kNumberId = 1005;
constexpr int kGridId = 1000;
constexpr int kCloseId = 2;
constexpr int kPreviewFontHeight = 48;
const QColor kFrame(0xE6, 0xE6, 0xE6);

// A negative id leaves the control without an id, as for the labels.
template <typename T>
T* Place(T* control, int id, const QRect& rect)
{
    if (id >= 0)
        KvSetControlId(control, id);
    control->setGeometry(rect);
    return control;
}

}  // namespace

CDlgCharacterPicker::CDlgCharacterPicker(QWidget* parent) : QDialog(parent), m_grid(new CSpecialCharactersGrid(this))
{
    setWindowTitle(QStringLiteral("Character Picker"));
    const KvDialogUnits units = KvDialogUnits::FromFont(font());
    KvSetControlId(m_grid, kGridId);
    m_grid->move(units.X(7), units.Y(7));
    m_grid->SetHandlers([this](int index) { OnCharacterHover(index); },
                        [this](int index) { OnCharacterChosen(index); });

    // The column beside the grid, laid out in dialog units from its left edge.
    const int left = m_grid->geometry().right() + 1 + units.X(4);
    const auto at = [&](int y, int width, int height) {
        // The height is the difference of two converted edges rather than a converted height, so a
        // control's bottom falls where the conversion puts that y.
        return QRect(left, units.Y(y), units.X(width), units.Y(y + height) - units.Y(y));
    };
    // The hidden widget only marks the preview rectangle and draws nothing itself.
    Place(new QWidget(this), kPreviewId, at(7, 65, 40))->hide();
    Place(new QLabel(QStringLiteral("Code:"), this), -1, at(49, 65, 8));
    Place(new QLineEdit(this), kCodeId, at(59, 65, 12))->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Number:"), this), -1, at(73, 65, 8));
    Place(new QLineEdit(this), kNumberId, at(82, 65, 12))->setReadOnly(true);
    Place(new QLabel(QStringLiteral("Hex:"), this), -1, at(96, 65, 8));
    Place(new QLineEdit(this), kHexId, at(105, 65, 12))->setReadOnly(true);
    // The dialog is at least 175 units high, or taller when the grid plus a 7-unit margin needs
    // more.
    const int bottom = std::max(units.Y(175), m_grid->geometry().bottom() + 1 + units.Y(7));
    auto* close = Place(new QPushButton(QStringLiteral("Close"), this), kCloseId,
                        QRect(left, bottom - units.Y(21), units.X(65), units.Y(14)));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(left + units.X(65 + 7), bottom);
    // The keys pick characters from the start.
    m_grid->setFocus(Qt::OtherFocusReason);
}

void CDlgCharacterPicker::ShowCharacter(int index)
{
    // `index` must be a valid index into the grid's characters, because it is used without a
    // check.
    const SpecialCharacters::Entry& entry = m_grid->GetCharacters()[static_cast<size_t>(index)];
    m_previewCode = entry.code;
    m_number = QStringLiteral("&#%1;").arg(int(entry.code));
    // Lower case with no padding: 0x20AC gives "0x20ac".
    m_hex = QStringLiteral("0x%1").arg(int(entry.code), 0, 16);
    // Table names lack the closing ';', so "&euro" becomes "&euro;" and "&#260" becomes "&#260;".
    m_code = QString::fromUtf16(entry.name) + QLatin1Char(';');
    KvFindControl<QLineEdit>(this, kNumberId)->setText(m_number);
    KvFindControl<QLineEdit>(this, kHexId)->setText(m_hex);
    KvFindControl<QLineEdit>(this, kCodeId)->setText(m_code);
    // Repaints only the preview rectangle, where DrawPreview draws.
    update(KvFindControl<QWidget>(this, kPreviewId)->geometry());
}

void CDlgCharacterPicker::OnCharacterHover(int index) { ShowCharacter(index); }

void CDlgCharacterPicker::OnCharacterChosen(int index)
{
    // The clicked cell decides, whatever the last hover notice said.
    ShowCharacter(index);
    accept();
}

void CDlgCharacterPicker::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Drawn first on the dialog's own surface. The placeholder is hidden, so no child widget
    // covers the preview.
    DrawPreview(painter);
    QDialog::paintEvent(event);
}

void CDlgCharacterPicker::DrawPreview(QPainter& painter)
{
    const QRect rect = KvFindControl<QWidget>(this, kPreviewId)->geometry();
    painter.setPen(kFrame);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect, 5, 5);
    // Before the first hover, only the empty frame shows.
    if (m_previewCode < 0)
        return;
    painter.setFont(CellHeightFont(QStringLiteral("Arial"), kPreviewFontHeight));
    painter.setPen(Qt::black);
    // The code becomes one UTF-16 unit, which holds every code in the table because all are at
    // most 0x2666.
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(char16_t(m_previewCode))));
}
