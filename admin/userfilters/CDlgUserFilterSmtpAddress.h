// The e-mail filter's dialog: address patterns separated by ";" and the
// switch that compares only the user's main address. OK writes both into
// the filter; Cancel leaves it as it was.
#pragma once

#include "admin/userfilters/CDlgAddressPatterns.h"
#include "base/CRefCountPtr.h"
#include "rules/CUserFilterSmtpAddress.h"

class CDlgUserFilterSmtpAddress : public CDlgAddressPatterns {
public:
    enum ControlId { kMainAddressOnly = 1027, kLink = 1115 };

    CDlgUserFilterSmtpAddress(const CRefCountPtr<CUserFilterSmtpAddress>& filter, QWidget* parent = nullptr);


protected:
    void onOK() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    CRefCountPtr<CUserFilterSmtpAddress> m_filter;
    int m_mainAddressOnly = 1;
};
