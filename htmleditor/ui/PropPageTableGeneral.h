// The first page of the table sheets: size, layout and borders. Inserting
// a table, it also takes the numbers of rows and columns.
#pragma once

#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPageTableGeneral : public CElementPropPage {
public:
    static constexpr int kTemplateId = 314;

    CPropPageTableGeneral(KvPropSheet* sheet, const Html::CHtmlTable& table, bool insertMode);

    bool OnApply() override;
    // What the rows and columns edits held when the sheet closed.
    const CStringA& GetRowsText() const { return m_rows; }
    const CStringA& GetColumnsText() const { return m_columns; }

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    Html::CHtmlTable m_table;
    bool m_insertMode;
    CStringA m_columns{"1"};
    CStringA m_rows{"1"};
    int m_align = 0;
    CStringA m_cellSpacing;
    CStringA m_cellPadding;
    SizeField m_width;
    SizeField m_height;
    CStringA m_borderSize;
    int m_borderColor = -1;
};

}  // namespace UI
