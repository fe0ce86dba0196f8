/*
 * Runs the object search window over a newly bound directory and turns the objects chosen there
 * into narrow selection items. Show clears the previous selection, binds the directory, derives
 * the kinds to offer from the uplevel and downlevel filter flags, and copies the window's choice
 * into m_selection only on OK. GetSelection then appends copies of that selection. The two free
 * functions wrap this for callers that want only ADsPaths.
 */
#include "admin/userfilters/CADObjectPicker.h"

#include "admin/userfilters/CADPickerDirectory.h"
#include "admin/userfilters/CDlgObjectPicker.h"
#include "libraries/kvui/KvUiServices.h"

namespace AD {

bool CADObjectPicker::Show(QWidget* parent)
{
    // Cleared first, so a cancel or an exception while binding leaves an empty selection rather
    // than the previous one.
    m_selection.clear();
    const CADPickerDirectory directory("Failed to initialize ActiveDirectory object picker component.",
                                       "Failed to instantiate ActiveDirectory objects picker.");
    CDlgObjectPicker dialog(directory, PickerKindsFromFilters(m_uplevelFilter, m_downlevelFilter), m_multiSelect,
                            parent);
    if (KvUi().RunModal(dialog) != IDOK)
        return false;
    ReadSelection(dialog.Chosen());
    return true;
}

void CADObjectPicker::ReadSelection(const std::vector<CADPickerObject>& chosen)
{
    for (const CADPickerObject& object : chosen)
        m_selection.push_back({CStringA(object.name), CStringA(object.adsPath), CStringA(object.className),
                               CStringA(object.upn)});
}

void CADObjectPicker::GetSelection(std::vector<SSelectionItem>& items) const
{
    items.insert(items.end(), m_selection.begin(), m_selection.end());
}

}  // namespace AD

bool PickDirectoryUsers(QWidget* parent, std::vector<CStringA>& adsPaths)
{
    return PickDirectoryObjects(parent, false, true, adsPaths);
}

bool PickDirectoryObjects(QWidget* parent, bool groups, bool multiSelect, std::vector<CStringA>& adsPaths)
{
    AD::CADObjectPicker picker;
    picker.SetMultiSelect(multiSelect);
    // Group flags replace the default user flags in both sets rather than being added to them.
    if (groups) {
        picker.SetUplevelFilter(AD::kGroupFilters);
        picker.SetDownlevelFilter(AD::kDownlevelGroupFilters);
    }
    if (!picker.Show(parent))
        return false;
    std::vector<AD::CADObjectPicker::SSelectionItem> items;
    picker.GetSelection(items);
    for (const AD::CADObjectPicker::SSelectionItem& item : items)
        adsPaths.push_back(item.adsPath);
    return true;
}
