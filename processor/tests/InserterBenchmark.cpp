// Cost of putting a footer into an HTML or plain-text body (with the search
// for reply markers over the whole body) and of detecting a footer already
// there, for bodies of 10 KB, 100 KB and 1 MB. Bytes per second show the
// cost per byte.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/win32/CodePage.h"
#include "processor/CDisclaimerFinderHtml2.h"
#include "processor/CDisclaimerFinderText2.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "processor/tests/support/PatternFiles.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

const char16_t* const kHtmlFooter =
    u"<p style=\"font-family:Arial;font-size:9pt;color:#555\">Jan Nowak<br>Karvelo Sp. z o.o.&nbsp;| "
    u"ul. Długa 5, 80-001 Gdańsk<br><a href=\"https://karvelo.example\">karvelo.example</a></p>";
const char16_t* const kTextFooter =
    u"Jan Nowak\r\nKarvelo Sp. z o.o. | ul. Długa 5, 80-001 Gdańsk\r\nhttps://karvelo.example\r\n"
    u"This message is confidential. If you are not the intended recipient, please delete it.";

std::u16string HtmlBody(size_t size)
{
    std::u16string body = u"<html><head><meta charset=\"utf-8\"></head><body>\r\n";
    const std::u16string paragraph =
        u"<p class=\"MsoNormal\">Dzień dobry, w załączeniu przesyłam <b>ofertę</b> &amp; cennik na 2024 r.</p>\r\n";
    while (body.size() < size)
        body += paragraph;
    return body + u"</body></html>";
}

std::u16string TextBody(size_t size)
{
    std::u16string body;
    const std::u16string line = u"> Dzień dobry, w załączeniu przesyłam ofertę oraz cennik na rok 2024.\r\n";
    while (body.size() < size)
        body += line;
    return body;
}

std::string Utf8(const char16_t* text) { return "\xEF\xBB\xBF" + Platform::Utf16ToUtf8(text); }

struct InsertionSetup {
    InsertionSetup()
    {
        Platform::SetAnsiCodePage(1250);
        services->AddService(IID_ILogFile, log);
        services->AddService(IID_IReplyTextTemplates, replies);
        replies->text = TestSupport::ReadPatternFile("reply_text.txt").str();
        replies->html = TestSupport::ReadPatternFile("reply_html.txt").str();
        context = new CProcessorContext(CComPtr<IServicesContainer>(services.p));
        rule->SetReplyPosition(0);
        rule->SetOnlyWhenAbsent(0);
        rule->SetTextTemplatePath(CStringA(folder.Write("footer.txt", Utf8(kTextFooter)).c_str()));
        rule->SetHtmlTemplatePath(CStringA(folder.Write("footer.htm", Utf8(kHtmlFooter)).c_str()));
    }

    TestFolder folder;
    CComPtr<TestSupport::FakeLogFile> log{new TestSupport::FakeLogFile};
    CComPtr<TestSupport::FakeReplyTextTemplates> replies{new TestSupport::FakeReplyTextTemplates};
    CComPtr<TestSupport::FakeServicesContainer> services{new TestSupport::FakeServicesContainer};
    CRefCountPtr<CRuleDescDisclaimer> rule{new CRuleDescDisclaimer};
    CRefCountPtr<CProcessorContext> context;
};

void BM_InsertHtml(benchmark::State& state)
{
    InsertionSetup setup;
    const CStringW body(HtmlBody(static_cast<size_t>(state.range(0))).c_str());
    CRefCountPtr<TestSupport::FakeMessageAccessor> message(new TestSupport::FakeMessageAccessor);
    for (auto _ : state) {
        message->html = body;
        CDisclaimerInserter(setup.context, message, setup.rule.Get()).InsertHtml(0);
        benchmark::DoNotOptimize(message->html->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength() * 2);
}

void BM_InsertText(benchmark::State& state)
{
    InsertionSetup setup;
    const CStringW body(TextBody(static_cast<size_t>(state.range(0))).c_str());
    CRefCountPtr<TestSupport::FakeMessageAccessor> message(new TestSupport::FakeMessageAccessor);
    for (auto _ : state) {
        message->text = body;
        CDisclaimerInserter(setup.context, message, setup.rule.Get()).InsertPlainText(0);
        benchmark::DoNotOptimize(message->text->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength() * 2);
}

// The footer sits at the very end, so the whole body is looked at.
void BM_DetectHtml(benchmark::State& state)
{
    const CStringW footer(kHtmlFooter);
    const CStringW body((HtmlBody(static_cast<size_t>(state.range(0))) + kHtmlFooter).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(CDisclaimerFinderHtml2().Find(footer, body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength() * 2);
}

void BM_DetectText(benchmark::State& state)
{
    const CStringW footer(kTextFooter);
    const CStringW body((TextBody(static_cast<size_t>(state.range(0))) + u"\r\n" + kTextFooter).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(CDisclaimerFinderText2().Find(footer, body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength() * 2);
}

// A quoted body of separator lines against a footer that starts with one:
// the case the memory of failed states is there for.
void BM_DetectTextSeparators(benchmark::State& state)
{
    const CStringW footer((std::u16string(70, u'-') + u"\r\n" + kTextFooter).c_str());
    std::u16string body;
    while (body.size() < static_cast<size_t>(state.range(0)))
        body += u"> " + std::u16string(40 + body.size() % 31, u'-') + u"\r\n";
    const CStringW text(body.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(CDisclaimerFinderText2().Find(footer, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.GetLength() * 2);
}

}  // namespace

BENCHMARK(BM_InsertHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertText)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectText)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectTextSeparators)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
