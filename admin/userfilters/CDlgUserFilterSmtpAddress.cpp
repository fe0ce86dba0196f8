/*
 * Edits an address filter: the shared pattern dialog shows the addresses, this class adds a "main
 * address only" check box, and OK writes both settings into the filter.
 */
#include "admin/userfilters/CDlgUserFilterSmtpAddress.h"

#include "admin/userfilters/CWrappingCheckBox.h"
#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"

CDlgUserFilterSmtpAddress::CDlgUserFilterSmtpAddress(const CRefCountPtr<CUserFilterSmtpAddress>& filter,
                                                     QWidget* parent)
    : CDlgAddressPatterns(IDD_USER_FILTER_SMTP, 262, 134, kLink, 110, filter->GetAddressesText(), parent),
      m_filter(filter), m_mainAddressOnly(filter->IsMainAddressOnly() ? 1 : 0)
{
    // Wrapping check box, so its long text fits beneath the pattern edit within the template
    // width.
    auto* check = place(new CWrappingCheckBox(TemplateText(*this, kMainAddressOnly), this), kMainAddressOnly, 7, 76,
                        248, 28);
    // Puts the new check box between the address edit and OK in tab order.
    setTabOrder(item(kAddresses), check);
    setTabOrder(check, item(IDOK));
}

void CDlgUserFilterSmtpAddress::exchangeFields(KvDataExchange& dx)
{
    CDlgAddressPatterns::exchangeFields(dx);
    // The base exchange handles the pattern text; this adds the check box as 0 or 1.
    DdxCheck(dx, kMainAddressOnly, m_mainAddressOnly);
}

void CDlgUserFilterSmtpAddress::onOK()
{
    if (!readFields())
        return;
    m_filter->SetAddressesText(NormalizedText());
    // Written only after validation succeeds, together with the addresses.
    m_filter->SetMainAddressOnly(m_mainAddressOnly == 1);
    done(IDOK);
}
