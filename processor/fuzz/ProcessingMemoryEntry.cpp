#include "processor/fuzz/ProcessingMemoryEntry.h"

#include <algorithm>
#include <map>

#include "processor/fuzz/FuzzInstallation.h"
#include "base/tests/support/HeapPeak.h"

namespace ProcessingMemory {
namespace {

ProcessingFuzz::FuzzInstallation& Installed()
{
    // Destroyed at exit, which removes its folder. The MIME limits are the
    // defaults.
    static ProcessingFuzz::FuzzInstallation installation({});
    return installation;
}

// The peak of one processing of `bytes` and what it logged.
size_t PeakOf(std::string_view bytes, std::string* log)
{
    ProcessingFuzz::FuzzInstallation& installation = Installed();
    installation.NewLogText();
    const auto message = ProcessorTest::MakeMessage(std::string(bytes), ProcessingFuzz::kEnvelope);
    HeapPeak::Start();
    installation.Host().Process(message);
    const size_t peak = HeapPeak::PeakAboveStart();
    if (log)
        *log = installation.NewLogText();
    return peak;
}

// Short messages of each kind whose first processing fills what the
// library keeps between messages: plain text, text and HTML, TNEF.
const char kHeader[] = "From: Alice <alice@example.com>\r\nTo: Bob <bob@partner.example>\r\nSubject: Hello\r\n"
                       "MIME-Version: 1.0\r\n";
const std::string kShortMessages[] = {
    std::string(kHeader) + "Content-Type: text/plain; charset=us-ascii\r\n\r\nA short body.\r\n",
    std::string(kHeader) +
        "Content-Type: multipart/alternative; boundary=\"A\"\r\n\r\n--A\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
        "A short body.\r\n--A\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<p>A short body.</p>\r\n--A--\r\n",
    std::string(kHeader) +
        "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "eJ8+IgEAAQaQCAAEAAAAAAABAAEAAQeQBgAIAAAA5AQAAAAAAADoAAEIgAcAGAAAAElQTS5NaWNy\r\n"
        "b3NvZnQgTWFpbC5Ob3RlADEIAQOQBgAgAAAAAQAAAB4AABABAAAAEAAAAEEgc2hvcnQgYm9keS4N\r\n"
        "CgDkBA==\r\n",
};

}  // namespace

std::string Measured::Describe() const
{
    return "peak " + std::to_string(peak) + " bytes, input " + std::to_string(input) + " bytes, bound " +
           std::to_string(bound) + " bytes (" + std::to_string(baseline) + " of any message + " +
           std::to_string(kAllowance) + " + " + std::to_string(kBytesPerByte) + " per input byte)";
}

size_t Baseline()
{
    static const size_t baseline = [] {
        size_t highest = 0;
        for (const std::string_view message : {std::string_view(), std::string_view(kShortMessages[0]),
                                               std::string_view(kShortMessages[1]), std::string_view(kShortMessages[2])}) {
            PeakOf(message, nullptr);
            highest = std::max({highest, PeakOf(message, nullptr), PeakOf(message, nullptr)});
        }
        return highest;
    }();
    return baseline;
}

Measured Process(std::string_view message)
{
    Measured measured;
    measured.baseline = Baseline();
    measured.input = message.size();
    measured.bound = measured.baseline + kAllowance + kBytesPerByte * message.size();
    // The first run fills what the library and glibc keep for good at the
    // first message of a kind (a charset's converter, a pattern's program);
    // the second costs what every such message costs.
    PeakOf(message, nullptr);
    measured.peak = PeakOf(message, &measured.log);
    return measured;
}

}  // namespace ProcessingMemory
