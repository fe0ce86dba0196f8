/*
 * Each Visit opens the window for the filter's kind on the filter passed in and sets m_changed
 * only on success. IsChanged therefore answers for the visits made since construction. The address
 * dialogs work on the filter through a reference-counted pointer to it. The container and object
 * pickers write a distinguished name. The property dialog's criteria are stored only after OK.
 */
#include "admin/rulesheet/CUserFilterEditor.h"

#include <vector>

#include "admin/userfilters/CADContainerPicker.h"
#include "admin/userfilters/CADObjectPicker.h"
#include "admin/userfilters/CDlgRecipientsFilterSmtp.h"
#include "admin/userfilters/CDlgUserFilterAdProperty.h"
#include "admin/userfilters/CDlgUserFilterSmtpAddress.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"

void CUserFilterEditor::Visit(CUserFilterRecipientsSmtpAddress& filter)
{
    CDlgRecipientsFilterSmtp dialog(CRefCountPtr<CUserFilterRecipientsSmtpAddress>(&filter), m_area);
    // Any result other than IDOK leaves m_changed false.
    m_changed = KvUi().RunModal(dialog) == IDOK;
}

void CUserFilterEditor::Visit(CUserFilterSmtpAddress& filter)
{
    CDlgUserFilterSmtpAddress dialog(CRefCountPtr<CUserFilterSmtpAddress>(&filter), m_area);
    m_changed = KvUi().RunModal(dialog) == IDOK;
}

void CUserFilterEditor::Visit(CUserFilterOrganizationalUnit& filter)
{
    AD::CADContainerPicker picker(AnsiFromQString(KvString(IDS_CONTAINER_PICKER_CAPTION)),
                                  AnsiFromQString(KvString(IDS_CONTAINER_PICKER_TITLE)));
    // A cancelled container picker returns before the name is set, leaving both the filter and
    // m_changed as they were.
    if (!picker.Show(m_area))
        return;
    filter.SetDistinguishedName(AD::CADDistingushedName(picker.GetPath()));
    m_changed = true;
}

void CUserFilterEditor::Visit(CUserFilterAdUser& filter) { PickObject(filter, false); }

void CUserFilterEditor::Visit(CUserFilterAdGroup& filter) { PickObject(filter, true); }

void CUserFilterEditor::PickObject(CUserFilterDistinguishedName& filter, bool groups)
{
    std::vector<CStringA> chosen;
    // Passing false asks for a single object. An empty selection counts as cancelled, and only the
    // first path is used.
    if (!PickDirectoryObjects(m_area, groups, false, chosen) || chosen.empty())
        return;
    filter.SetDistinguishedName(AD::CADDistingushedName(chosen.front()));
    m_changed = true;
}

void CUserFilterEditor::Visit(CUserFilterAdProperty& filter)
{
    // The dialog edits a copy of its own; the filter takes it on OK only.
    CDlgUserFilterAdProperty dialog(filter.GetCriteria(), m_area);
    if (KvUi().RunModal(dialog) != IDOK)
        return;
    // The filter's criteria are replaced as a whole by the dialog's.
    filter.SetCriteria(dialog.GetCriteria());
    m_changed = true;
}
