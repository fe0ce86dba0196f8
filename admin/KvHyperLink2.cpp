/*
 * Shows the link's stored text in the criterion explanation window, when that window is available.
 */
#include "admin/KvHyperLink2.h"

#include "admin/AdminDialogs.h"

void KvHyperLink2::OnClicked()
{
    const CAdminDialogs& dialogs = AdminDialogs();
    if (IsAdminDialogAvailable(dialogs.criterionMessage, "The criterion explanation"))
        dialogs.criterionMessage(m_messageText);
}
