/*
 * Runs one fuzz input through the disclaimer inserter with fake services and a footer rule placed
 * below the reply text, then checks the body it leaves. Templates and reply patterns are set up
 * once per process, and each call makes a fresh context, rule and message. OneInsertion decides
 * whether the new body is the old one with a single inserted piece containing the footer marker.
 * OneInsertionAndEnd also allows a CRLF after that piece at the very end.
 */
#include "processor/fuzz/InserterFuzzEntry.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/CodePage.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "processor/tests/support/PatternFiles.h"
#include "rules/tests/utilities/TestFolder.h"

namespace InserterFuzz {
namespace {

const char16_t* const kFooter = u"Footer-Marker-7Q";

// The footer templates, written once for the process.
struct Templates {
    Templates()
    {
        text = folder.Write("footer.txt", "\xEF\xBB\xBF" + Platform::Utf16ToUtf8(kFooter));
        html = folder.Write("footer.htm", "\xEF\xBB\xBF<p>" + Platform::Utf16ToUtf8(kFooter) + "</p>");
    }
    TestFolder folder;
    std::string text, html;
};

// `after` is `before` with one piece holding the footer put in. Where the
// piece starts is ambiguous when its ends repeat the text around it: any
// start between the longest common suffix and the longest common prefix
// will do.
bool OneInsertion(std::u16string_view before, std::u16string_view after)
{
    // A body that shrank cannot hold an insertion.
    if (after.size() < before.size())
        return false;
    const size_t added = after.size() - before.size();
    size_t prefix = 0;
    while (prefix < before.size() && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // A start s needs before[0,s) as a prefix of after and before[s,end) as a suffix of it, so s
    // lies in [lowest, prefix]. For before "aa" and after "aaa", prefix and suffix are both 2, so
    // any start from 0 to 2 will do.
    const size_t lowest = before.size() - std::min(suffix, before.size());
    if (lowest > prefix)
        return false;
    const std::u16string_view marker(kFooter);
    // For each marker occurrence, the starts from at+marker-added to at put the marker inside the
    // piece, and one start that overlaps the allowed range is enough. With added 20, a 16-char
    // marker at 30 allows starts 26 to 30.
    for (size_t at = after.find(marker); at != std::u16string_view::npos; at = after.find(marker, at + 1)) {
        // The piece [start, start + added) must hold [at, at + marker size).
        const size_t from = at + marker.size() > added ? at + marker.size() - added : 0;
        if (std::max(from, lowest) <= std::min(at, prefix))
            return true;
    }
    return false;
}

// The same, or so with the line break the inserter puts at the very end.
bool OneInsertionAndEnd(std::u16string_view before, std::u16string_view after)
{
    if (OneInsertion(before, after))
        return true;
    return after.size() >= 2 && after.substr(after.size() - 2) == u"\r\n" &&
           OneInsertion(before, after.substr(0, after.size() - 2));
}

}  // namespace

bool FooterGoesInWithTheBodyKept(const uint8_t* data, size_t size)
{
    // With no selector byte there is nothing to run, so the input is accepted.
    if (size == 0)
        return true;
    // As statics, the templates are written and the pattern files read once per process, not once
    // per input.
    static const Templates templates;
    static const std::u16string textPatterns = TestSupport::ReadPatternFile("reply_text.txt").str();
    static const std::u16string htmlPatterns = TestSupport::ReadPatternFile("reply_html.txt").str();
    static const std::u16string rtfPatterns = TestSupport::ReadPatternFile("reply_rtf.txt").str();

    CComPtr<TestSupport::FakeLogFile> log(new TestSupport::FakeLogFile);
    CComPtr<TestSupport::FakeReplyTextTemplates> replies(new TestSupport::FakeReplyTextTemplates);
    CComPtr<TestSupport::FakeServicesContainer> services(new TestSupport::FakeServicesContainer);
    services->AddService(IID_ILogFile, log);
    services->AddService(IID_IReplyTextTemplates, replies);
    replies->text = textPatterns;
    replies->html = htmlPatterns;
    replies->rtf = rtfPatterns;
    const CRefCountPtr<CProcessorContext> context(new CProcessorContext(CComPtr<IServicesContainer>(services.p)));
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetReplyPosition(0);
    rule->SetOnlyWhenAbsent(0);
    rule->SetTextTemplatePath(CStringA(templates.text.c_str()));
    rule->SetHtmlTemplatePath(CStringA(templates.html.c_str()));

    // The body is the input after the selector byte, converted from UTF-8.
    const std::u16string body = Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    CRefCountPtr<TestSupport::FakeMessageAccessor> message(new TestSupport::FakeMessageAccessor);
    CDisclaimerInserter inserter(context, message, rule.Get());
    std::optional<CStringW>* result = nullptr;
    bool inserted = false;
    switch (data[0] % 3) {
    case 0:
        message->html = CStringW(body);
        inserted = inserter.InsertHtml(0);
        result = &message->html;
        break;
    case 1:
        message->text = CStringW(body);
        inserted = inserter.InsertPlainText(0);
        result = &message->text;
        break;
    default:
        message->rtf = CStringW(body);
        inserted = inserter.InsertRtf(0);
        result = &message->rtf;
        break;
    }
    const std::u16string after = (*result)->str();
    // When the inserter reports no insertion, the body must come back exactly as given. Otherwise
    // it must be one footer insertion, optionally followed by a trailing CRLF.
    return inserted ? OneInsertionAndEnd(body, after) : after == body;
}

}  // namespace InserterFuzz
