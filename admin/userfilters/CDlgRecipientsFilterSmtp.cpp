/*
 * Edits a recipient address filter: the shared pattern dialog shows the filter's text, and OK
 * stores the normalized patterns back into it.
 */
#include "admin/userfilters/CDlgRecipientsFilterSmtp.h"

#include "admin/userfilters/UserFilterResourceIds.h"

CDlgRecipientsFilterSmtp::CDlgRecipientsFilterSmtp(const CRefCountPtr<CUserFilterRecipientsSmtpAddress>& filter,
                                                   QWidget* parent)
    : CDlgAddressPatterns(IDD_RECIPIENTS_FILTER_SMTP, 262, 100, kLink, 80, filter->GetAddressesText(), parent),
      m_filter(filter)
{
}

void CDlgRecipientsFilterSmtp::OnOkButton()
{
    // Failed validation keeps the dialog open and the filter unchanged.
    if (!readFields())
        return;
    m_filter->SetAddressesText(NormalizedText());
    done(IDOK);
}
