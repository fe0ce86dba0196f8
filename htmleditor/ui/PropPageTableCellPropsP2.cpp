/*
 * Lets the shared background page read and write a table cell's background color and picture.
 * CPropPageBackground drives the page and calls these overrides; WriteBackground sets only the
 * values it is given, and an empty optional leaves that attribute as it is.
 */
#include "htmleditor/ui/PropPageTableCellPropsP2.h"

namespace UI {

namespace {
constexpr int kIdsWriteFailed = 129;
constexpr int kIdsReadFailed = 166;
}  // namespace

CPropPageTableCellPropsP2::CPropPageTableCellPropsP2(KvPropSheet* sheet, const Html::CHtmlTableCell& cell)
    : CPropPageBackground(sheet, kTemplateId, 200, kIdsReadFailed, kIdsWriteFailed), m_cell(cell)
{
}

void CPropPageTableCellPropsP2::ReadBackground(int& color, CStringA& background) const
{
    color = m_cell.GetBgColor();
    background = m_cell.GetBackground();
}

void CPropPageTableCellPropsP2::WriteBackground(const std::optional<int>& color, const std::optional<CStringA>& background) const
{
    if (color)
        m_cell.SetBgColor(*color);
    if (background)
        m_cell.SetBackground(*background);
}

}  // namespace UI
