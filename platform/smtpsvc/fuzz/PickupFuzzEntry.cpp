/*
 * Checks that pickup files and retry notes survive being written again. Each is parsed, formatted
 * and parsed back, and any difference returns false for the fuzz targets to abort on.
 */
#include "platform/smtpsvc/fuzz/PickupFuzzEntry.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/PickupRetries.h"
#include "platform/smtpsvc/SmtpAddress.h"

namespace PickupFuzz {
namespace {

// False unless `bytes` read as the drainer reads them give `expected` and `message`.
bool ReadsAs(const std::string& bytes, const Platform::PickupEnvelope& expected, const std::string& message)
{
    Platform::PickupEnvelope envelope;
    std::string body;
    // A rewritten file must also pass the envelope check, not only parse.
    if (!Platform::ParsePickupFile(bytes, envelope, body) || !SmtpSvc::PickupEnvelopeFault(envelope).empty())
        return false;
    return envelope.sender == expected.sender && envelope.recipients == expected.recipients && body == message;
}

}  // namespace

bool RewrittenFileReadsBackTheSame(const uint8_t* data, size_t size)
{
    Platform::PickupEnvelope envelope;
    std::string message;
    if (!Platform::ParsePickupFile(std::string_view(reinterpret_cast<const char*>(data), size), envelope, message) ||
        !SmtpSvc::PickupEnvelopeFault(envelope).empty())
        return true;  // set aside as it is
    // Split as a next hop might: every other recipient refused for now.
    Platform::PickupEnvelope forNow{envelope.sender, {}}, forGood{envelope.sender, {}};
    // Recipients alternate by index: with a, b and c, forNow gets a and c, and forGood gets b.
    for (size_t i = 0; i < envelope.recipients.size(); ++i)
        (i % 2 ? forGood : forNow).recipients.push_back(envelope.recipients[i]);
    if (!ReadsAs(Platform::FormatPickupFile(envelope, message), envelope, message) ||
        !ReadsAs(Platform::FormatPickupFile(forNow, message), forNow, message))
        return false;
    // forGood has no recipients when the envelope has fewer than two, and is then not formatted.
    return forGood.recipients.empty() || ReadsAs(Platform::FormatPickupFile(forGood, message), forGood, message);
}

bool RewrittenNoteReadsBackTheSame(const uint8_t* data, size_t size)
{
    const SmtpSvc::PickupRetries::Entries entries =
        SmtpSvc::PickupRetries::ParseNote(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = SmtpSvc::PickupRetries::FormatNote(entries);
    std::vector<size_t> damaged;
    // Only this second parse collects passed-over lines: the fuzz input may be damaged, but the
    // rewritten note may not.
    const SmtpSvc::PickupRetries::Entries again = SmtpSvc::PickupRetries::ParseNote(written, &damaged);
    if (!damaged.empty() || again.size() != entries.size())
        return false;
    // Entries are compared pairwise in iteration order, by key, due time and delay.
    for (auto a = entries.begin(), b = again.begin(); a != entries.end(); ++a, ++b)
        if (a->first != b->first || a->second.due != b->second.due || a->second.delay != b->second.delay)
            return false;
    return true;
}

}  // namespace PickupFuzz
