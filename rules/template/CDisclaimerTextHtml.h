// The HTML footer of a rule: the body content of its template file,
// personalised for the sender, with local pictures turned into Content-ID
// references (unless switched off, as the preview and the rule tester do).
#pragma once

#include "base/CRefCountPtr.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CUserAdData.h"
#include "rules/template/CInlineImagesProcessor.h"
#include "sink/ServiceInterfaces.h"

class CDisclaimerTextHtml {
public:
    // `log` and `user` must not be null.
    CDisclaimerTextHtml(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                        const CRefCountPtr<AD::CUserAdData>& user);
    virtual ~CDisclaimerTextHtml();

    void SetProcessInlineImages(bool process) { m_processInlineImages = process; }

    // Reads, cuts to the body content, personalises and rewrites pictures;
    // false, with the reason in the log, when the template cannot be read
    // or is empty.
    bool Load();
    CStringW GetHtml() const { return m_html; }
    // The pictures to attach and the ones that were missing.
    CInlineImagesProcessor GetInlineImagesProcessor() const { return m_images; }

    // Index of the '>' closing the first "<body" (case-sensitive), -1 when
    // there is none; a '>' among the last four characters is not found.
    static int FindBodyStart(const CStringW& text);
    // Index of the first "</body>" (case-sensitive), -1 when there is none.
    static int FindBodyEnd(const CStringW& text);

private:
    CComPtr<ILogFile> m_log;
    CStringA m_templatePath;
    CRefCountPtr<AD::CUserAdData> m_user;
    CInlineImagesProcessor m_images;
    bool m_processInlineImages = true;
    CStringW m_html;
};
