/*
 * Builds the General page of the table sheets and carries a table's rows and columns, alignment,
 * cell spacing and padding, width, height, border size and border color between the element and
 * the page. onInitDialog reads the table, replaces a size below one with "1", fills the alignment
 * list, enables the row and column controls only in insert mode and then writes the fields to the
 * controls. OnApply reads the controls back and stops unless both counts are non-zero numbers. It
 * then writes the attributes whose controls changed. Rows and columns are never written to the
 * element here; they are left for GetRowsText and GetColumnsText.
 */
#include "htmleditor/ui/PropPageTableGeneral.h"

#include <QComboBox>
#include <QGroupBox>

#include "libraries/kvui/KvColorButton.h"
#include <QLabel>
#include <cstdlib>

#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {

constexpr int kIdsReadFailed = 130;
constexpr int kIdsNoRows = 131;
constexpr int kIdsNoColumns = 132;
constexpr int kIdsWriteFailed = 133;
// In the order of Html::TableAlign.
constexpr const char* kAlignItems[] = {"", "Left", "Center", "Right"};

// Takes its argument by value, so trimming changes the copy and the member passed in keeps its
// blanks.
CStringA Trimmed(CStringA text) { return text.Trim(); }

// A count the table needs: neither empty nor 0.
bool IsCount(const CStringA& text) { return !text.IsEmpty() && std::atoi(text) != 0; }

}  // namespace

CPropPageTableGeneral::CPropPageTableGeneral(KvPropSheet* sheet, const Html::CHtmlTable& table, bool insertMode)
    : CElementPropPage(sheet, kTemplateId, "General", 246, 183), m_table(table), m_insertMode(insertMode)
{
    (new QGroupBox(QStringLiteral("Size"), this))->setGeometry(units().Rect(7, 4, 232, 32));
    AddLabel("&Rows:", 1049, 15, 19, 40)->setBuddy(AddNumberEdit(1003, 60, 17));
    AddSpin(1005, 1003, 1, 65535);
    AddLabel("&Columns:", 1050, 125, 19, 40)->setBuddy(AddNumberEdit(1002, 170, 17));
    AddSpin(1004, 1002, 1, 65535);

    (new QGroupBox(QStringLiteral("Layout"), this))->setGeometry(units().Rect(7, 40, 232, 92));
    auto* align = place(new QComboBox(this), 1048, 60, 52, 70, 14);
    AddLabel("&Alignment:", -1, 15, 55, 45)->setBuddy(align);
    AddLabel("Cell &spacing:", -1, 15, 73, 45)->setBuddy(AddNumberEdit(1007, 60, 71));
    AddSpin(1013, 1007, 0, 65535);
    AddLabel("Cell &padding:", -1, 125, 73, 45)->setBuddy(AddNumberEdit(1008, 170, 71));
    AddSpin(1014, 1008, 0, 65535);
    AddLabel("&Width:", -1, 15, 91, 45)->setBuddy(AddNumberEdit(1006, 60, 89));
    AddSpin(1012, 1006, 1, 65535);
    AddRadioPair(1044, "In pi&xels", 1045, "In p&ercent", 125, 90, 50, 55);
    AddLabel("&Height:", -1, 15, 109, 45)->setBuddy(AddNumberEdit(1010, 60, 107));
    AddSpin(1016, 1010, 1, 65535);
    AddRadioPair(1046, "In pixe&ls", 1047, "In perce&nt", 125, 108, 50, 55);

    (new QGroupBox(QStringLiteral("Borders"), this))->setGeometry(units().Rect(7, 136, 232, 36));
    AddLabel("Si&ze:", -1, 15, 153, 45)->setBuddy(AddNumberEdit(1009, 60, 151));
    AddSpin(1015, 1009, 0, 65535);
    AddLabel("C&olor:", -1, 125, 153, 40)->setBuddy(AddColorButton(1026, 170, 150, 62));
}

void CPropPageTableGeneral::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (m_table.IsEmpty())
            return;
        m_table.GetSize(m_rows, m_columns);
        // A size the table cannot have reads as one row or column.
        const CStringA one("1");
        // For example, a size read as "0", "-2" or an empty text gives 0 or less from atoi and
        // shows as "1".
        if (std::atoi(m_rows) <= 0)
            m_rows = one;
        if (std::atoi(m_columns) <= 0)
            m_columns = one;
        m_borderColor = m_table.GetBorderColor();
        m_borderSize = m_table.GetBorder();
        m_width = m_table.GetWidth();
        m_height = m_table.GetHeight();
        m_cellSpacing = m_table.GetCellSpacing();
        m_cellPadding = m_table.GetCellPadding();
        m_align = m_table.GetAlign();
    });
    auto* align = item<QComboBox>(1048);
    for (const char* text : kAlignItems)
        align->addItem(QString::fromLatin1(text));
    // For an existing table, the row and column edits, their spins and their labels stay disabled,
    // and this page never changes its size. Focus then starts at the alignment combo, as the tests
    // expect.
    for (int id : {1002, 1003, 1004, 1005, 1049, 1050})
        item(id)->setEnabled(m_insertMode);
    writeFields();
}

void CPropPageTableGeneral::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, 1002, m_columns);
    DdxText(dx, 1003, m_rows);
    DdxComboIndex(dx, 1048, m_align);
    DdxText(dx, 1007, m_cellSpacing);
    DdxText(dx, 1008, m_cellPadding);
    DdxSize(dx, 1006, 1044, m_width);
    DdxSize(dx, 1010, 1046, m_height);
    DdxText(dx, 1009, m_borderSize);
    DdxColor(dx, 1026, m_borderColor);
}

bool CPropPageTableGeneral::OnApply()
{
    readFields();
    // Also in the "Table" sheet, where the counts show the table's size.
    if (!IsCount(m_rows)) {
        KvMessageBox(KvString(kIdsNoRows), MB_OK | MB_ICONEXCLAMATION, QString(), this);
        return false;
    }
    if (!IsCount(m_columns)) {
        KvMessageBox(KvString(kIdsNoColumns), MB_OK | MB_ICONEXCLAMATION, QString(), this);
        return false;
    }
    const bool written = WriteElement(kIdsWriteFailed, [this] {
        if (m_table.IsEmpty())
            return;
        if (Changed({1026}))
            m_table.SetBorderColor(m_borderColor);
        // Border size, spacing and padding are trimmed on the way out, while the fields keep what
        // was typed.
        if (Changed({1009}))
            m_table.SetBorder(Trimmed(m_borderSize));
        if (Changed({1006, 1044, 1045}))
            m_table.SetWidth(m_width.ToSize(true));
        if (Changed({1010, 1046, 1047}))
            m_table.SetHeight(m_height.ToSize(true));
        if (Changed({1007}))
            m_table.SetCellSpacing(Trimmed(m_cellSpacing));
        if (Changed({1008}))
            m_table.SetCellPadding(Trimmed(m_cellPadding));
        if (Changed({1048}))
            m_table.SetAlign(m_align);
    });
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
