// The second page of the cell sheet: the cell's background.
#pragma once

#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ui/PropPageBackground.h"

namespace UI {

// The background tab of the cell sheet: the base class does the work and asks this class only
// whether the cell is empty and for its color and picture.
class CPropPageTableCellPropsP2 : public CPropPageBackground {
public:
    static constexpr int kTemplateId = 330;

    CPropPageTableCellPropsP2(KvPropSheet* sheet, const Html::CHtmlTableCell& cell);

protected:
    bool IsElementEmpty() const override { return m_cell.IsEmpty(); }
    void ReadBackground(int& color, CStringA& background) const override;
    void WriteBackground(const std::optional<int>& color, const std::optional<CStringA>& background) const override;

private:
    // The cell that every override reads from and writes to.
    Html::CHtmlTableCell m_cell;
};

}  // namespace UI
