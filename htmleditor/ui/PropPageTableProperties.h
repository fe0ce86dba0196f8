// The second page of the table sheets: the table's background.
#pragma once

#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ui/PropPageBackground.h"

namespace UI {

// The background tab of the table sheets: CPropPageBackground runs the page and calls the
// overrides below for the table's emptiness, color and picture.
class CPropPageTableProperties : public CPropPageBackground {
public:
    static constexpr int kTemplateId = 329;

    CPropPageTableProperties(KvPropSheet* sheet, const Html::CHtmlTable& table);

protected:
    bool IsElementEmpty() const override { return m_table.IsEmpty(); }
    void ReadBackground(int& color, CStringA& background) const override;
    void WriteBackground(const std::optional<int>& color, const std::optional<CStringA>& background) const override;

private:
    // The table that every override reads from and writes to.
    Html::CHtmlTable m_table;
};

}  // namespace UI
