/*
 * Builds one ribbon panel: a vertical layout whose upper row, m_content, takes every item left to
 * right, with the caption centred below it. Small buttons go into a column until it holds
 * kSmallPerColumn of them, and then a new column starts. Large buttons, separators and row groups
 * call EndColumn first, so the next small button opens a new column after them instead of joining
 * an earlier one. TwoLines and SetDropDown are static helpers that callers may also use on buttons
 * that were not made here.
 */
#include "htmleditor/ribbon/CRibbonPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace Ribbon {

namespace {
constexpr QSize kLargeImage(32, 32);
constexpr QSize kSmallImage(16, 16);

// Strips every '&', so the mnemonic marker stays in the button text but not in its tooltip:
// "&Paste" gives the tooltip "Paste".
QString WithoutMnemonic(QString label) { return label.remove(QLatin1Char('&')); }
}  // namespace

CRibbonPanel::CRibbonPanel(const QString& caption, QWidget* parent) : QFrame(parent), m_caption(caption)
{
    setObjectName(QStringLiteral("kvRibbonPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 1);
    layout->setSpacing(1);
    m_content = new QHBoxLayout();
    m_content->setSpacing(2);
    // The stretch factor 1 gives the content row all spare height, so the caption keeps its
    // natural height at the bottom.
    layout->addLayout(m_content, 1);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("kvRibbonPanelCaption"));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
}

QString CRibbonPanel::TwoLines(const QString& label)
{
    // Ties go to the earlier blank because the comparison is strict. For "Insert Table" (12
    // characters, middle 6), the blank at 6 wins and gives "Insert\nTable".
    const qsizetype middle = label.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < label.size(); ++i)
        if (label[i] == QLatin1Char(' ') && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    if (best < 0)
        return label + QLatin1Char('\n');
    QString lines = label;
    lines[best] = QLatin1Char('\n');
    return lines;
}

void CRibbonPanel::SetDropDown(QToolButton* button, QMenu* menu, QToolButton::ToolButtonPopupMode mode)
{
    button->setMenu(menu);
    button->setPopupMode(mode);
    if (mode == QToolButton::InstantPopup)
        button->setText(button->text() + QStringLiteral("    "));
}

QToolButton* CRibbonPanel::AddLargeButton(const QString& label, const QPixmap& image, QToolButton* button)
{
    // Closes any open small-button column, so a later small button lands to the right of this one.
    EndColumn();
    if (!button)
        button = new QToolButton(this);
    // Also reparents a button the caller made, so that the panel owns it.
    button->setParent(this);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(kLargeImage);
    button->setIcon(QIcon(image));
    button->setText(TwoLines(label));
    button->setToolTip(WithoutMnemonic(label));
    button->setAutoRaise(true);
    // Expanding vertically lets the large button fill the content row's height.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_content->addWidget(button);
    return button;
}

QToolButton* CRibbonPanel::AddSmallButton(const QString& label, const QPixmap& image)
{
    // Starts a column when none is open or the open one already holds kSmallPerColumn (3) buttons.
    if (!m_column || m_inColumn == kSmallPerColumn) {
        m_column = new QVBoxLayout();
        m_column->setSpacing(0);
        // The stretch goes in first. Buttons are inserted in front of it by index, so they stack
        // from the top and the stretch stays below them.
        m_column->addStretch(1);
        m_content->addLayout(m_column);
        m_inColumn = 0;
    }
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(kSmallImage);
    button->setIcon(QIcon(image));
    button->setText(label);
    button->setToolTip(WithoutMnemonic(label));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The indexes 0, 1, 2 keep the buttons in the order they were added, above the stretch.
    m_column->insertWidget(m_inColumn++, button);
    return button;
}

void CRibbonPanel::AddSeparator()
{
    EndColumn();
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_content->addWidget(line);
}

void CRibbonPanel::AddRows(const std::vector<QWidget*>& rows)
{
    // The rows get their own column, so later small buttons must not be added to any earlier
    // column.
    EndColumn();
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    for (QWidget* row : rows) {
        row->setParent(this);
        column->addWidget(row, 0, Qt::AlignLeft);
    }
    // Keeps the rows at the top when the panel is taller than they are.
    column->addStretch(1);
    m_content->addLayout(column);
}

void CRibbonPanel::EndColumn()
{
    // Only forgets the column. The layout itself stays in m_content with its buttons.
    m_column = nullptr;
    m_inColumn = 0;
}

}  // namespace Ribbon
