// The recipient e-mail filter's dialog: address patterns separated by ";".
// OK writes them into the filter; the filter always compares the main
// address, so there is no switch here.
#pragma once

#include "admin/userfilters/CDlgAddressPatterns.h"
#include "base/CRefCountPtr.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"

class CDlgRecipientsFilterSmtp : public CDlgAddressPatterns {
public:
    enum ControlId { kLink = 1116 };

    CDlgRecipientsFilterSmtp(const CRefCountPtr<CUserFilterRecipientsSmtpAddress>& filter, QWidget* parent = nullptr);

    void OnOkButton();

protected:
    void onOK() override { OnOkButton(); }

private:
    CRefCountPtr<CUserFilterRecipientsSmtpAddress> m_filter;
};
