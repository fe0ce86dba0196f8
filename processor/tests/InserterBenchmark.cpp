// Cost of putting a footer into an HTML or plain-text body (with the search
// for reply markers over the whole body) and of detecting a footer already
// there, for bodies of 10 KB, 100 KB and 1 MB; and the reply search over
// hostile bodies of 1 MB and 10 MB beside a plain body of the same size.
// Bytes per second show the cost per byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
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

// `piece` again and again, up to at least `size` units.
std::u16string Repeated(const std::u16string& piece, size_t size)
{
    std::u16string body;
    body.reserve(size + piece.size());
    while (body.size() < size)
        body += piece;
    return body;
}

std::u16string TextBody(size_t size)
{
    return Repeated(u"> Dzień dobry, w załączeniu przesyłam ofertę oraz cennik na rok 2024.\r\n", size);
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

// Bodies of one size that the reply markers must search through without
// rescanning: repeated unclosed tags, separator lines, quotes and lines that
// almost introduce a quoted reply. Each is measured beside a plain body of
// the same size; "x_plain" is how many times the plain body's cost it takes
// (at most 10 is the goal).
struct HostileBody {
    const char* name;
    bool html;
    const char16_t* piece;  // repeated up to the size; null: the plain body
};

const HostileBody kHostileBodies[] = {
    {"html plain", true, nullptr},
    {"html unclosed <div", true, u"<div "},
    {"html unclosed <hr", true, u"<hr "},
    {"html ----- lines", true, u"-----\r\n"},
    {"text plain", false, nullptr},
    {"text ----- lines", false, u"-----\r\n"},
    {"text > quotes", false, u"> > > > > quoted\r\n"},
    {"text near-miss wrote", false, u"On Mon, 3 Jun 2024 at 10:00, Jan Nowak <jan@example.com> wrote\r\n"},
};

std::u16string BodyOf(const HostileBody& kind, size_t size)
{
    if (kind.piece)
        return Repeated(kind.piece, size);
    return kind.html ? HtmlBody(size)
                     : Repeated(u"Dzień dobry, w załączeniu przesyłam ofertę oraz cennik na rok 2024.\r\n", size);
}

// One footer insertion below the reply text, the reply markers searched
// over the whole body; seconds it took.
double InsertBelowReply(InsertionSetup& setup, bool html, const CStringW& body)
{
    CRefCountPtr<TestSupport::FakeMessageAccessor> message(new TestSupport::FakeMessageAccessor);
    const auto start = std::chrono::steady_clock::now();
    if (html) {
        message->html = body;
        CDisclaimerInserter(setup.context, message, setup.rule.Get()).InsertHtml(0);
    } else {
        message->text = body;
        CDisclaimerInserter(setup.context, message, setup.rule.Get()).InsertPlainText(0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReplySearch(benchmark::State& state)
{
    const HostileBody& kind = kHostileBodies[state.range(0)];
    const size_t size = static_cast<size_t>(state.range(1));
    state.SetLabel(kind.name);
    InsertionSetup setup;
    const CStringW plain(BodyOf(HostileBody{"", kind.html, nullptr}, size).c_str());
    double plainSeconds = 1e9;
    for (int i = 0; i < 3; ++i)
        plainSeconds = std::min(plainSeconds, InsertBelowReply(setup, kind.html, plain));
    const CStringW body(BodyOf(kind, size).c_str());
    double seconds = 0;
    for (auto _ : state)
        seconds += InsertBelowReply(setup, kind.html, body);
    state.counters["x_plain"] = seconds / static_cast<double>(state.iterations()) / plainSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength() * 2);
}

void HostileArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t kind = 0; kind < static_cast<int64_t>(std::size(kHostileBodies)); ++kind)
        for (int64_t size : {int64_t{1} << 20, int64_t{10} << 20})
            benchmark->Args({kind, size});
}

}  // namespace

BENCHMARK(BM_ReplySearch)->Apply(HostileArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertText)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectHtml)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectText)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectTextSeparators)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
