// The first page of the cell sheet: size, alignment, spans and wrapping.
#pragma once

#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPageTableCellPropsP1 : public CElementPropPage {
public:
    static constexpr int kTemplateId = 328;

    CPropPageTableCellPropsP1(KvPropSheet* sheet, const Html::CHtmlTableCell& cell);

    bool OnApply() override;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    Html::CHtmlTableCell m_cell;
    SizeField m_width;
    SizeField m_height;
    int m_align = 0;
    int m_vAlign = 0;
    CStringA m_rowSpan;
    CStringA m_colSpan;
    bool m_noWrap = false;
};

}  // namespace UI
