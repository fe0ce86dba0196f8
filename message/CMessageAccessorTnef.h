// The message accessor over bodies read from a TNEF stream: an in-memory
// holder of the subject, the HTML bytes (in the message's code page), the
// RTF text and the pictures to attach, with flags that tell the rewriter what
// exists and what changed.
//
// The HTML body is handed out as a wide string with one ANSI character per
// byte, so that the same ANSI conversion gives the same bytes back; footers
// are converted into that form for the message's code page. A UTF-16 body
// (code page 1200) is decoded and encoded as UTF-16LE instead: one character
// per byte would cut it at the first zero byte and splice single-byte footer
// text into UTF-16 data.
#pragma once

#include <utility>
#include <vector>

#include "message/IMessageAccessor.h"

class CMessageAccessorTnef : public IMessageAccessor {
public:
    using InlineAttachment = std::pair<CStringW, CStringW>;  // picture path, Content-ID

    CMessageAccessorTnef(const CStringW& subject, UINT codePage);
    ~CMessageAccessorTnef() override;

    void LoadHtmlBody(CStringA bytes);
    void LoadRtfBody(const CStringW& rtf);
    // Appends the queued pictures, in order, to `list`.
    void AppendInlineAttachments(std::vector<InlineAttachment>& list) const;

    bool IsSubjectChanged() const { return m_subjectChanged; }
    bool IsHtmlChanged() const { return m_htmlChanged; }
    bool IsTextChanged() const { return m_textChanged; }
    bool IsRtfChanged() const { return m_rtfChanged; }
    UINT GetCodePage() const { return m_codePage; }
    // The HTML body as the bytes to write back into the stream.
    const CStringA& GetHtmlBytes() const { return m_html; }

    bool HasHtmlBody() override { return m_hasHtml; }
    bool HasTextBody() override { return m_hasText; }
    bool HasRtfBody() override { return m_hasRtf; }
    HRESULT SetSubject(const CStringW& subject) override;
    CStringW GetSubject() override { return m_subject; }
    HRESULT SetHtmlBody(CStringW body) override;
    CStringW GetHtmlBody() override;
    CStringW ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile> logger) override;
    CStringW GetHtmlBodyUnicode(CComPtr<ILogFile> logger) override;
    HRESULT SetTextBody(CStringW body) override;
    CStringW GetTextBody() override { return m_text; }
    CStringW ConvertTextTemplate(CStringW footer, CComPtr<ILogFile> logger) override;
    CStringW ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile> logger) override;
    HRESULT SetRtfBody(const CStringW& body) override;
    CStringW GetRtfBody() override { return m_rtf; }
    CStringW ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile> logger) override;
    HRESULT AddInlineAttachment(const CStringW& path, const CStringW& contentId) override;

private:
    // The footer in the code page, widened one ANSI character per byte.
    CStringW ConvertForCodePage(const CStringW& footer, const CComPtr<ILogFile>& logger) const;

    CStringW m_subject;
    CStringA m_html;
    CStringW m_text;
    CStringW m_rtf;
    bool m_hasHtml = false;
    bool m_hasText = false;
    bool m_hasRtf = false;
    std::vector<InlineAttachment> m_inlineAttachments;
    bool m_htmlChanged = false;
    bool m_textChanged = false;
    bool m_rtfChanged = false;
    bool m_subjectChanged = false;
    UINT m_codePage;
};
