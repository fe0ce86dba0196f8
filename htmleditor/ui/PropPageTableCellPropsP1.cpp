/*
 * Builds the Properties page of the table cell sheet and carries a cell's width, height,
 * horizontal and vertical alignment, row and column spans and no-wrap flag between the element and
 * the page. It keeps the order of the other element pages: the constructor lays out controls in
 * two group boxes, and onInitDialog reads the cell, fills both alignment lists and writes the
 * fields to the controls. OnApply reads the controls back and sets only the attributes whose
 * controls changed. Nothing is read or written for an empty cell.
 */
#include "htmleditor/ui/PropPageTableCellPropsP1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace UI {

namespace {
// The same string ids as the cell's background page, so both pages of the cell sheet report
// failures with the same captions.
constexpr int kIdsWriteFailed = 129;
constexpr int kIdsReadFailed = 166;
// In the order of Html::CellAlign (justify has no item) and Html::CellVAlign.
constexpr const char* kAlignItems[] = {"", "Left", "Center", "Right"};
constexpr const char* kVAlignItems[] = {"", "Top", "Middle", "Bottom", "Baseline"};
}  // namespace

CPropPageTableCellPropsP1::CPropPageTableCellPropsP1(KvPropSheet* sheet, const Html::CHtmlTableCell& cell)
    : CElementPropPage(sheet, kTemplateId, "Properties", 200, 167), m_cell(cell)
{
    (new QGroupBox(QStringLiteral("Size"), this))->setGeometry(units().Rect(7, 4, 186, 50));
    AddLabel("Width:", -1, 15, 19, 30)->setBuddy(AddNumberEdit(1002, 45, 17, 30));
    AddSpin(1032, 1002, 1, 65535);
    AddRadioPair(1044, "In pixels", 1045, "In percent", 89, 18, 50, 48);
    AddLabel("Height:", -1, 15, 37, 30)->setBuddy(AddNumberEdit(1003, 45, 35, 30));
    AddSpin(1033, 1003, 1, 65535);
    AddRadioPair(1046, "In pixels", 1047, "In percent", 89, 36, 50, 48);

    (new QGroupBox(QStringLiteral("Layout"), this))->setGeometry(units().Rect(7, 58, 186, 102));
    auto* align = place(new QComboBox(this), 1036, 100, 70, 85, 14);
    AddLabel("Horizontal alignment:", -1, 15, 73, 84)->setBuddy(align);
    auto* vAlign = place(new QComboBox(this), 1037, 100, 88, 85, 14);
    AddLabel("Vertical alignment:", -1, 15, 91, 84)->setBuddy(vAlign);
    AddLabel("Rows spanned:", -1, 15, 109, 84)->setBuddy(AddNumberEdit(1019, 100, 107));
    AddLabel("Columns spanned:", -1, 15, 127, 84)->setBuddy(AddNumberEdit(1020, 100, 125));
    place(new QCheckBox(QStringLiteral("No wrap"), this), 1035, 15, 144, 100, 10);
}

void CPropPageTableCellPropsP1::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (m_cell.IsEmpty())
            return;
        m_width = m_cell.GetWidth();
        m_height = m_cell.GetHeight();
        m_noWrap = m_cell.GetNoWrap();
        m_align = m_cell.GetAlign();
        m_vAlign = m_cell.GetVAlign();
        m_rowSpan = m_cell.GetRowSpan();
        m_colSpan = m_cell.GetColSpan();
    });
    for (const char* text : kAlignItems)
        item<QComboBox>(1036)->addItem(QString::fromLatin1(text));
    // The lists are filled after reading, so the indices already in m_align and m_vAlign select
    // their items once writeFields runs.
    for (const char* text : kVAlignItems)
        item<QComboBox>(1037)->addItem(QString::fromLatin1(text));
    writeFields();
}

void CPropPageTableCellPropsP1::exchangeFields(KvDataExchange& dx)
{
    DdxSize(dx, 1002, 1044, m_width);
    DdxSize(dx, 1003, 1046, m_height);
    // A justified cell has no item: nothing is selected.
    DdxComboIndex(dx, 1036, m_align);
    DdxComboIndex(dx, 1037, m_vAlign);
    // The spans stay text: what was typed is passed to SetRowSpan and SetColSpan as it stands,
    // with no number check on this page.
    DdxText(dx, 1019, m_rowSpan);
    DdxText(dx, 1020, m_colSpan);
    DdxCheck(dx, 1035, m_noWrap);
}

bool CPropPageTableCellPropsP1::OnApply()
{
    readFields();
    const bool written = WriteElement(kIdsWriteFailed, [this] {
        if (m_cell.IsEmpty())
            return;
        // A size group counts as changed when its edit or either of its unit radio buttons
        // changed.
        if (Changed({1002, 1044, 1045}))
            m_cell.SetWidth(m_width.ToSize());
        if (Changed({1003, 1046, 1047}))
            m_cell.SetHeight(m_height.ToSize());
        // Each attribute is set only when its own control changed, so fields the user left alone
        // keep the cell's text as it was.
        if (Changed({1035}))
            m_cell.SetNoWrap(m_noWrap);
        if (Changed({1036}))
            m_cell.SetAlign(m_align);
        if (Changed({1037}))
            m_cell.SetVAlign(m_vAlign);
        if (Changed({1019}))
            m_cell.SetRowSpan(m_rowSpan);
        if (Changed({1020}))
            m_cell.SetColSpan(m_colSpan);
    });
    // A failed write returns false before the base OnApply runs, which keeps the sheet open.
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
