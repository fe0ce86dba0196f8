// In-memory stand-ins for the processor's tests: the services container; the
// reply-pattern, statistics and archive clean-up services; and a message
// accessor with all three bodies that records what the inserter does to it.
// The log is the rules tests' recording log. COM objects are made with `new`
// into a CComPtr.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/KvException.h"
#include "message/IMessageAccessor.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "rules/tests/support/FakeServices.h"

namespace TestSupport {

// Hands out fixed pattern texts, or raises what a missing pattern file raises.
class FakeReplyTextTemplates : public FakeComObject<IReplyTextTemplates> {
public:
    void GetTextTemplate(BSTR* out) override { Get(text, out); }
    void GetHtmlTemplate(BSTR* out) override { Get(html, out); }
    void GetRtfTemplate(BSTR* out) override { Get(rtf, out); }

    std::u16string text, html, rtf;
    bool missingFile = false;
    int calls = 0;

private:
    void Get(const std::u16string& patterns, BSTR* out)
    {
        ++calls;
        if (missingFile)
            throw Error::KvExceptionCommon(2, "Cannot open file.");
        *out = SysAllocStringLen(patterns.data(), static_cast<UINT>(patterns.size()));
    }
};

// Records the rows and the settings it is given; raises from WriteEntry
// when told to.
class FakeStatisticsFile : public FakeComObject<IStatisticsFile> {
public:
    HRESULT WriteEntry(const char* subject, const char* dateTime, const char* sender, const char* recipients,
                       const char* messageSize, const char* attachmentsCount, const char* attachments,
                       const char* direction, const char* rulesApplied) override
    {
        if (failWrite)
            throw Error::KvExceptionText("Statistics file is not writable.");
        if (raise)
            raise();
        rows.push_back({subject, dateTime, sender, recipients, messageSize, attachmentsCount, attachments, direction,
                        rulesApplied});
        return S_OK;
    }
    void SetDaysToKeep(int days) override { daysToKeep = days; }
    void SetEnabled(bool value) override { enabled = value; }
    HRESULT SetFolder(const char* value) override
    {
        folder = value ? value : "";
        return S_OK;
    }
    HRESULT SetSeparator(const char* value) override
    {
        separator = value ? value : "";
        return S_OK;
    }
    void CheckNewDay() override { ++newDayChecks; }

    std::vector<std::vector<std::string>> rows;
    std::string folder, separator;
    int daysToKeep = 0;
    bool enabled = false;
    int newDayChecks = 0;
    bool failWrite = false;
    // Raises whatever it likes from WriteEntry (after failWrite).
    std::function<void()> raise;
};

// Records the clean-up calls; raises from RemoveOldArchives when told to.
class FakeRemoveOldArchives : public FakeComObject<IRemoveOldArchives> {
public:
    HRESULT RemoveOldArchives(const char* root, int days, bool outgoing) override
    {
        calls.push_back(std::string(root ? root : "") + "|" + std::to_string(days) + "|" + (outgoing ? "out" : "in"));
        if (fail)
            throw Error::KvExceptionText("Invalid archive folder name '1800-13-01'.");
        return S_OK;
    }
    void SetDaysToKeep(int days) override { daysToKeep = days; }

    std::vector<std::string> calls;
    int daysToKeep = 0;
    bool fail = false;
};

// A message with a subject and the bodies a test gives it. Template
// conversions mark nothing by default; tests set a marker to see which
// conversion a body got.
class FakeMessageAccessor : public IMessageAccessor {
public:
    std::optional<CStringW> html, text, rtf;
    CStringW subject;
    HRESULT setResult = S_OK;
    int subjectReads = 0;
    int subjectWrites = 0, htmlWrites = 0, textWrites = 0, rtfWrites = 0;
    // Pictures attached, in order; a path that ends in a name listed in
    // `failingPictures` raises a COM error instead.
    std::vector<std::pair<CStringW, CStringW>> attached;
    std::vector<CStringW> failingPictures;
    // Put in front of a converted template ("" = unchanged).
    CStringW htmlMark, textMark, searchMark, rtfMark;
    bool failHtmlUnicode = false;

    bool HasHtmlBody() override { return html.has_value(); }
    bool HasTextBody() override { return text.has_value(); }
    bool HasRtfBody() override { return rtf.has_value(); }
    HRESULT SetSubject(const CStringW& value) override { return Set(subject, value, subjectWrites); }
    CStringW GetSubject() override
    {
        ++subjectReads;
        return subject;
    }
    HRESULT SetHtmlBody(CStringW body) override { return Set(html, body, htmlWrites); }
    CStringW GetHtmlBody() override { return html.value_or(CStringW()); }
    CStringW ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile>) override { return htmlMark + footer; }
    CStringW GetHtmlBodyUnicode(CComPtr<ILogFile>) override
    {
        if (failHtmlUnicode)
            throw std::runtime_error("unreadable body");
        return GetHtmlBody();
    }
    HRESULT SetTextBody(CStringW body) override { return Set(text, body, textWrites); }
    CStringW GetTextBody() override { return text.value_or(CStringW()); }
    CStringW ConvertTextTemplate(CStringW footer, CComPtr<ILogFile>) override { return textMark + footer; }
    CStringW ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile>) override { return searchMark + footer; }
    HRESULT SetRtfBody(const CStringW& body) override { return Set(rtf, body, rtfWrites); }
    CStringW GetRtfBody() override { return rtf.value_or(CStringW()); }
    CStringW ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile>) override { return rtfMark + footer; }
    HRESULT AddInlineAttachment(const CStringW& path, const CStringW& contentId) override
    {
        for (const CStringW& failing : failingPictures) {
            if (path.Right(failing.GetLength()) == failing)
                throw _com_error(E_ACCESSDENIED);
        }
        attached.emplace_back(path, contentId);
        return S_OK;
    }

private:
    template <class Target>
    HRESULT Set(Target& target, const CStringW& value, int& writes)
    {
        ++writes;
        if (SUCCEEDED(setResult))
            target = value;
        return setResult;
    }
};

}  // namespace TestSupport
