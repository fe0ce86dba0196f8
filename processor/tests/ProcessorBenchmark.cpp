// Messages per second through ProcessMessage of the loaded KvOrdzProc.so
// (one footer rule, statistics on, archive off, normal log level), and beside
// each the time GMime alone takes to parse and write the same message: the
// difference is the pipeline's own cost. Plain and HTML bodies of 1 MB and
// 10 MB show whether the cost grows with the body's size and no faster. The
// process uses malloc as the resident service does.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/MallocSettings.h"
#include "processor/tests/support/MimeReader.h"
#include "processor/tests/support/ProcessorHost.h"

namespace ProcessorTest {
namespace {

// The sender here is the same address the fixture adds to the directory query cache, so each
// message is processed with that sender already cached.
const char* const kEnvelope =
    "Sender=alice@example.com\n"
    "Recipient=bob@partner.example\n";

// Appends whole copies of `line` until at least `bytes` are reached, so the result can overshoot
// by up to one line. For example, the 67-byte status line and 5120 bytes give 77 lines, or 5159
// bytes.
std::string Lines(const std::string& line, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += line;
    return text;
}

// Builds 76-character lines plus CRLF (78 bytes each) from a seeded generator, so the same seed
// gives the same bytes on every run. For 1 MB this makes 13444 lines, or 1048632 bytes. The extra
// 80 reserved covers an overshoot of at most 77 bytes.
std::string Base64Lines(size_t bytes, unsigned seed)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    std::string text;
    text.reserve(bytes + 80);
    while (text.size() < bytes) {
        for (int i = 0; i < 76; ++i)
            text += kAlphabet[random() % 64];
        text += "\r\n";
    }
    return text;
}

// A single us-ascii text part; the `Sized` variants reuse it with 1 MB and 10 MB bodies.
std::string PlainMessage(size_t bodyBytes = 5 * 1024)
{
    return "From: Alice Nowak <alice@example.com>\r\nTo: bob@partner.example\r\nSubject: Status\r\n"
           "Message-ID: <bench-plain@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
           Lines("The weekly status is unchanged; the rollout continues as planned.\r\n", bodyBytes);
}

// A short reply above a bordered From/Sent block, then `quoteBytes` of quoted paragraphs. The
// quote is what makes the body grow.
std::string HtmlReply(size_t quoteBytes = 45 * 1024)
{
    const std::string quote = Lines("<p>Earlier text of the thread, quoted in full as clients do.</p>\r\n", quoteBytes);
    return "From: Alice Nowak <alice@example.com>\r\nTo: bob@partner.example\r\nSubject: RE: Offer\r\n"
           "Message-ID: <bench-reply@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><body><p>Thank you, the offer is accepted.</p>\r\n"
           "<div style=\"border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm\">"
           "<p><b>From:</b> Bob &lt;bob@partner.example&gt;<br><b>Sent:</b> Monday</p></div>\r\n" +
           quote + "</body></html>\r\n";
}

// The text and HTML alternatives are tiny, so nearly all of the roughly 2 MB is in the two base64
// attachments.
std::string MessageWithAttachments()
{
    std::string message =
        "From: Alice Nowak <alice@example.com>\r\nTo: bob@partner.example\r\nSubject: Documents\r\n"
        "Message-ID: <bench-mixed@example.com>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
        "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe documents are attached.\r\n"
        "--b2\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>The documents are attached.</p></body></html>\r\n"
        "--b2--\r\n";
    for (int i = 0; i < 2; ++i) {
        // Seeds 7 and 8 make the two attachments differ.
        message += "--b1\r\nContent-Type: application/pdf; name=\"part" + std::to_string(i) +
                   ".pdf\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"part" +
                   std::to_string(i) + ".pdf\"\r\n\r\n" + Base64Lines(1024 * 1024, 7 + i);
    }
    return message + "--b1--\r\n";
}

// Settings and the one footer rule are written once; every benchmark then runs against this same
// host.
struct Fixture {
    Fixture() : host(installation)
    {
        TestCase testCase;
        testCase.settings = {{"LogLevel", "0"}, {"ArchiveOutgoing", "0"}, {"ArchiveInternalIncoming", "0"}};
        TestRule rule;
        rule.values = {{"Name", "Company"}, {"Text", "company.txt"}, {"Html", "company.html"}};
        testCase.rules.push_back(rule);
        // The settings are written before the cache is queried, and the sender is added with an
        // empty result.
        host.WriteSettings(testCase);
        CComPtr<IADQueryResultsetCache> cache;
        host.Services()->QueryService(IID_IADQueryResultsetCache, IID_IADQueryResultsetCache,
                                      reinterpret_cast<void**>(&cache));
        cache->Add("alice@example.com", nullptr, 0);
    }
    // `installation` is declared before `host`, so it is already built when `host(installation)`
    // runs in the initializer list.
    ProcessorInstallation installation;
    ProcessorHost host;
};

Fixture& Shared()
{
    // Message after message in one process, as the resident service runs them.
    static Fixture* fixture = (SmtpSvc::UseResidentMallocSettings(), new Fixture);
    return *fixture;
}

void ProcessMessage(benchmark::State& state, const std::string& bytes)
{
    Fixture& fixture = Shared();
    // The message object is made once, outside the timed loop.
    const CComPtr<IMailMsgProperties> message = MakeMessage(bytes, kEnvelope);
    CMailMsg* object = static_cast<CMailMsg*>(message.p);
    for (auto _ : state) {
        // The content is reset on each pass, so every iteration processes the original bytes and
        // not the previous pass's output.
        object->SetContent(bytes);
        // A nonzero result marks the whole benchmark as failed instead of reporting a time.
        if (fixture.host.Process(message) != 0)
            state.SkipWithError("the message was not processed");
    }
    state.SetItemsProcessed(state.iterations());
    // Throughput counts the input bytes, whatever size the processed message ends up.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void GMimeAlone(benchmark::State& state, const std::string& bytes)
{
    // This is the same bytes parsed and written by GMime only; the gap to `ProcessMessage` is the
    // pipeline's own cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseAndWriteWithGMime(bytes));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Each message is built once on first use, outside any timed loop, and shared by the paired
// benchmarks.
const std::string& Plain()
{
    static const std::string bytes = PlainMessage();
    return bytes;
}
const std::string& Reply()
{
    static const std::string bytes = HtmlReply();
    return bytes;
}
const std::string& Mixed()
{
    static const std::string bytes = MessageWithAttachments();
    return bytes;
}

constexpr size_t kMegabyte = 1024 * 1024;

// A message of `Make` with a body of `Bytes`, made once.
template <std::string (*Make)(size_t), size_t Bytes>
const std::string& Sized()
{
    // Every Make/Bytes pair is its own instantiation with its own static, so each 1 MB or 10 MB
    // message is built only once.
    static const std::string bytes = Make(Bytes);
    return bytes;
}

// The paired benchmarks run on identical bytes, so their times can be compared directly.
void BM_ProcessMessage_Plain5KB(benchmark::State& state) { ProcessMessage(state, Plain()); }
void BM_GMimeAlone_Plain5KB(benchmark::State& state) { GMimeAlone(state, Plain()); }
void BM_ProcessMessage_HtmlReply50KB(benchmark::State& state) { ProcessMessage(state, Reply()); }
void BM_GMimeAlone_HtmlReply50KB(benchmark::State& state) { GMimeAlone(state, Reply()); }
void BM_ProcessMessage_Attachments2MB(benchmark::State& state) { ProcessMessage(state, Mixed()); }
void BM_GMimeAlone_Attachments2MB(benchmark::State& state) { GMimeAlone(state, Mixed()); }

void BM_ProcessMessage_Plain1MB(benchmark::State& state) { ProcessMessage(state, Sized<PlainMessage, kMegabyte>()); }
void BM_ProcessMessage_Plain10MB(benchmark::State& state)
{
    ProcessMessage(state, Sized<PlainMessage, 10 * kMegabyte>());
}
void BM_ProcessMessage_Html1MB(benchmark::State& state) { ProcessMessage(state, Sized<HtmlReply, kMegabyte>()); }
void BM_ProcessMessage_Html10MB(benchmark::State& state) { ProcessMessage(state, Sized<HtmlReply, 10 * kMegabyte>()); }

BENCHMARK(BM_ProcessMessage_Plain5KB);
BENCHMARK(BM_GMimeAlone_Plain5KB);
BENCHMARK(BM_ProcessMessage_HtmlReply50KB);
BENCHMARK(BM_GMimeAlone_HtmlReply50KB);
BENCHMARK(BM_ProcessMessage_Attachments2MB);
BENCHMARK(BM_GMimeAlone_Attachments2MB);
// Large bodies report in milliseconds; the smaller ones keep the library's default unit.
BENCHMARK(BM_ProcessMessage_Plain1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessMessage_Plain10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessMessage_Html1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessMessage_Html10MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ProcessorTest
