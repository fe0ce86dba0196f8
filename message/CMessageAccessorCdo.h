// The message accessor over a CDO message (the MIME road): bodies straight
// from the message's properties, no RTF body, footers prepared for the
// charset of the body they go into, inline pictures as related parts. It
// keeps no copy of anything: every change goes into the message at once.
#pragma once

#include "message/IMessageAccessor.h"
#include "platform/cdo/CdoInterfaces.h"

class CMessageAccessorCdo : public IMessageAccessor {
public:
    explicit CMessageAccessorCdo(IMessage* message);
    ~CMessageAccessorCdo() override;

    bool HasHtmlBody() override;
    // A message with neither a text nor an HTML body gets an empty text body.
    bool HasTextBody() override;
    bool HasRtfBody() override { return false; }
    HRESULT SetSubject(const CStringW& subject) override;
    CStringW GetSubject() override;
    HRESULT SetHtmlBody(CStringW body) override;
    CStringW GetHtmlBody() override;
    CStringW ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile> logger) override;
    CStringW GetHtmlBodyUnicode(CComPtr<ILogFile> logger) override;
    bool HtmlBodyIsUnicode() const override { return true; }
    HRESULT SetTextBody(CStringW body) override;
    CStringW GetTextBody() override;
    CStringW ConvertTextTemplate(CStringW footer, CComPtr<ILogFile> logger) override;
    CStringW ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile> logger) override;
    HRESULT SetRtfBody(const CStringW& body) override;
    CStringW GetRtfBody() override;
    CStringW ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile> logger) override;
    HRESULT AddInlineAttachment(const CStringW& path, const CStringW& contentId) override;

private:
    // Raises the COM error E_POINTER when there is no message.
    IMessage* Message() const;

    CComPtr<IMessage> m_message;
};
