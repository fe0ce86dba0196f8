// The address filter of recipient lists: always the user's own address.
#pragma once

#include "rules/CUserFilterSmtpAddress.h"

class CUserFilterRecipientsSmtpAddress : public CUserFilterSmtpAddress {
public:
    CUserFilterRecipientsSmtpAddress() = default;
    explicit CUserFilterRecipientsSmtpAddress(const CStringA& pattern) : CUserFilterSmtpAddress(pattern, true) {}
    // The flag is ignored: this kind compares the main address only.
    CUserFilterRecipientsSmtpAddress(const CAddressVector& patterns, bool /*mainAddressOnly*/)
        : CUserFilterSmtpAddress(patterns, true)
    {
    }
    ~CUserFilterRecipientsSmtpAddress() override = default;

    int GetTypeId() const override { return kUserFilterRecipientsSmtpAddress; }
    // Always with main-address-only set.
    IUserFilter* Clone() const override { return new CUserFilterRecipientsSmtpAddress(m_patterns, true); }
    int GetKindIndex() const override { return 6; }
};
