/*
 * Lets the shared background page read and write a table's background color and picture.
 * WriteBackground sets each value only when its optional holds one, so an empty optional leaves
 * that attribute as it is.
 */
#include "htmleditor/ui/PropPageTableProperties.h"

namespace UI {

namespace {
constexpr int kIdsReadFailed = 130;
constexpr int kIdsWriteFailed = 133;
}  // namespace

CPropPageTableProperties::CPropPageTableProperties(KvPropSheet* sheet, const Html::CHtmlTable& table)
    : CPropPageBackground(sheet, kTemplateId, 246, kIdsReadFailed, kIdsWriteFailed), m_table(table)
{
}

void CPropPageTableProperties::ReadBackground(int& color, CStringA& background) const
{
    background = m_table.GetBackground();
    color = m_table.GetBgColor();
}

void CPropPageTableProperties::WriteBackground(const std::optional<int>& color, const std::optional<CStringA>& background) const
{
    if (color)
        m_table.SetBgColor(*color);
    if (background)
        m_table.SetBackground(*background);
}

}  // namespace UI
