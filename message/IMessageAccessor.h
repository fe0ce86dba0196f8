// The one way the footer inserter reads and changes a message: subject, the
// HTML, plain-text and RTF bodies, footer templates prepared for the body's
// character set, and inline pictures. Implemented over a CDO message (MIME)
// and over bodies read from a TNEF stream.
#pragma once

#include "base/CRefCountedT.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "sink/ServiceInterfaces.h"

class IMessageAccessor : public CRefCountedT<FreeThreadedModel> {
public:
    ~IMessageAccessor() override = default;

    virtual bool HasHtmlBody() = 0;
    // May create an empty text body on a message without bodies (CDO).
    virtual bool HasTextBody() = 0;
    virtual bool HasRtfBody() = 0;

    // Setters return an HRESULT-style status (negative = failure).
    virtual HRESULT SetSubject(const CStringW& subject) = 0;
    virtual CStringW GetSubject() = 0;

    // The body setters take the text: a large body is not held twice.
    virtual HRESULT SetHtmlBody(CStringW body) = 0;
    // The HTML body in the form footers are inserted into.
    virtual CStringW GetHtmlBody() = 0;
    // The HTML footer prepared for insertion into this message's HTML body.
    virtual CStringW ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile> logger) = 0;
    // The HTML body as real Unicode text (for the search for a footer already there).
    virtual CStringW GetHtmlBodyUnicode(CComPtr<ILogFile> logger) = 0;
    // Whether the two forms are one: the body GetHtmlBody gave is then
    // searched as it is, not read (and held) a second time.
    virtual bool HtmlBodyIsUnicode() const { return false; }

    virtual HRESULT SetTextBody(CStringW body) = 0;
    virtual CStringW GetTextBody() = 0;
    virtual CStringW ConvertTextTemplate(CStringW footer, CComPtr<ILogFile> logger) = 0;
    // The text footer as it would read inside the plain-text body.
    virtual CStringW ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile> logger) = 0;

    virtual HRESULT SetRtfBody(const CStringW& body) = 0;
    virtual CStringW GetRtfBody() = 0;
    virtual CStringW ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile> logger) = 0;

    // Attaches a local picture that the inserted HTML refers to by Content-ID; 0 = success.
    virtual HRESULT AddInlineAttachment(const CStringW& path, const CStringW& contentId) = 0;
};
