// The plain-text footer of a rule: its template file read and personalised
// for the sender.
#pragma once

#include "base/CRefCountPtr.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CUserAdData.h"
#include "sink/ServiceInterfaces.h"

class CDisclaimerTextPureText {
public:
    // `log` and `user` must not be null.
    CDisclaimerTextPureText(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                            const CRefCountPtr<AD::CUserAdData>& user);
    virtual ~CDisclaimerTextPureText();

    // Reads and personalises the template; false, with the reason in the
    // log, when it cannot be read or is empty.
    bool Load();
    CStringW GetText() const { return m_text; }

private:
    CStringA m_templatePath;
    CRefCountPtr<AD::CUserAdData> m_user;
    CStringW m_text;
    CComPtr<ILogFile> m_log;
};
