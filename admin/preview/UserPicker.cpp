/*
 * Holds one process-wide picker that PickUsers calls; SetUserPicker swaps it and returns the old
 * one.
 */
#include "admin/preview/UserPicker.h"

namespace {

UserPicker& Installed()
{
    static UserPicker picker;
    return picker;
}

}  // namespace

UserPicker SetUserPicker(UserPicker picker)
{
    UserPicker previous = std::move(Installed());
    Installed() = std::move(picker);
    return previous;
}

bool PickUsers(QWidget* parent, std::vector<CStringA>& adsPaths)
{
    // Cleared first, so a cancel or a missing picker leaves no stale paths behind.
    adsPaths.clear();
    return Installed() ? Installed()(parent, adsPaths) : false;
}
