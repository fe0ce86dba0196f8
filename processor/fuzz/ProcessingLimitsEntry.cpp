#include "processor/fuzz/ProcessingLimitsEntry.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/cdo/MimeLimits.h"
#include "processor/fuzz/FuzzInstallation.h"
#include "processor/fuzz/GMimeBuildRecorder.h"
#include "processor/tests/support/ProcessorHost.h"

namespace ProcessingLimits {
namespace {

// Small, so that inputs of a few kilobytes reach every one of them.
const std::map<std::string, std::string> kLimits = {
    {"MaxHeaderFields", "12"}, {"MaxTotalHeaderFields", "60"}, {"MaxMimeParts", "12"}, {"MaxGroupOpenings", "4"}};

// Whether the log tells of a parse stopped at a limit: an error line of the
// processing, never the message's own text that other lines quote (its
// subject).
bool LogTellsOfALimit(const std::string& log)
{
    for (const std::string& line : ProcessorTest::Lines(log)) {
        const std::string shown = ProcessorTest::StripLogPrefix(line);
        if (shown.rfind("E ", 0) == 0 && shown.find("The message is left as it was: ") != std::string::npos &&
            shown.find("(the limit ") != std::string::npos)
            return true;
    }
    return false;
}

ProcessingFuzz::FuzzInstallation& Installed()
{
    // Destroyed at exit, which removes its folder.
    static ProcessingFuzz::FuzzInstallation installation(kLimits);
    return installation;
}

Walked g_lastWalked;

struct Findings {
    std::string text;
    void Over(const std::string& what, size_t built, size_t limit)
    {
        if (built > limit)
            text += (text.empty() ? "" : "; ") + what + ": " + std::to_string(built) + " built, limit " +
                    std::to_string(limit);
    }
};

// What one message tree holds, walked as GMime built it.
struct TreeCounts {
    size_t parts = 0;           // every entity, an embedded message's included
    size_t largestBlock = 0;    // fields of one header block
    size_t fields = 0;          // fields of all header blocks
    size_t largestParameters = 0;
    size_t parameters = 0;
    AddressCounts addresses;    // of every message's address lists

    void Message(GMimeMessage* message)
    {
        Block(GMIME_OBJECT(message));
        for (auto type : {GMIME_ADDRESS_TYPE_SENDER, GMIME_ADDRESS_TYPE_FROM, GMIME_ADDRESS_TYPE_REPLY_TO,
                          GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC}) {
            const AddressCounts list = CountAddresses(g_mime_message_get_addresses(message, type));
            addresses.addresses += list.addresses;
            addresses.groups += list.groups;
            addresses.groupDepth = std::max(addresses.groupDepth, list.groupDepth);
        }
        if (GMimeObject* root = g_mime_message_get_mime_part(message))
            Entity(root, false);
    }

    void Block(GMimeObject* holder)
    {
        const auto count = static_cast<size_t>(g_mime_header_list_get_count(g_mime_object_get_header_list(holder)));
        largestBlock = std::max(largestBlock, count);
        fields += count;
    }

    void Parameters(GMimeParamList* list)
    {
        const size_t count = list ? static_cast<size_t>(g_mime_param_list_length(list)) : 0;
        largestParameters = std::max(largestParameters, count);
        parameters += count;
    }

    // A message's root part shares the message's header block.
    void Entity(GMimeObject* object, bool ownBlock)
    {
        ++parts;
        if (ownBlock)
            Block(object);
        if (GMimeContentType* type = g_mime_object_get_content_type(object))
            Parameters(g_mime_content_type_get_parameters(type));
        if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object))
            Parameters(g_mime_content_disposition_get_parameters(disposition));
        if (GMIME_IS_MULTIPART(object)) {
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                Entity(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), true);
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                Message(inner);
        }
    }
};

// What each parse built, walked as it returned.
std::vector<TreeCounts> g_parsed;

void OnParsed(GMimeMessage* message)
{
    TreeCounts tree;
    tree.Message(message);
    g_parsed.push_back(tree);
}

// The message's trees as their parses built them, and after the processing
// the address lists of each (which the processing may set again) with every
// address list parsed after those parses.
std::string Judge(const GMimeBuilds& builds, const Cdo::MimeLimits& limits)
{
    Findings findings;
    // Every later parse is counted as the message's own addresses are.
    AddressCounts later;
    for (const AddressCounts& parse : builds.laterParses) {
        findings.Over("group depth of a later address parse", parse.groupDepth, limits.maxGroupOpenings);
        later.addresses += parse.addresses;
        later.groups += parse.groups;
    }
    for (const TreeCounts& tree : g_parsed) {
        findings.Over("parts", tree.parts, limits.maxParts);
        findings.Over("fields of one header block", tree.largestBlock, limits.maxHeaderFields);
        findings.Over("fields", tree.fields, limits.maxTotalHeaderFields);
        findings.Over("parameters of one field", tree.largestParameters, limits.maxParameters);
        findings.Over("parameters", tree.parameters, limits.maxTotalHeaderFields);
        findings.Over("group depth", tree.addresses.groupDepth, limits.maxGroupOpenings);
    }
    for (GMimeMessage* message : builds.messages) {
        TreeCounts tree;
        tree.Message(message);
        findings.Over("group depth after the processing", tree.addresses.groupDepth, limits.maxGroupOpenings);
        findings.Over("addresses, later parses included", tree.addresses.addresses + later.addresses,
                      limits.maxTotalHeaderFields);
        findings.Over("groups, later parses included", tree.addresses.groups + later.groups, limits.maxGroupOpenings);
    }
    return findings.text;
}

}  // namespace

std::string ProcessedPastTheLimits(std::string_view bytes)
{
    ProcessingFuzz::FuzzInstallation& installation = Installed();
    installation.NewLogText();
    const auto message = ProcessorTest::MakeMessage(std::string(bytes), ProcessingFuzz::kEnvelope);
    const std::string input = ProcessorTest::ContentOf(message);

    g_parsed.clear();
    SetParsedHook(&OnParsed);
    StartRecording();
    installation.Host().Process(message);
    GMimeBuilds builds = StopRecording();
    g_lastWalked = Walked{builds.messages.size(), builds.laterParses.size()};
    const std::string output = ProcessorTest::ContentOf(message);

    // A parse that passes a limit stops there, having built what passed it:
    // the message must then pass as it came. The loader's own check says so
    // of the message's parse, the log of any parse.
    const bool refused = !Cdo::CheckMimeLimits(input, Cdo::ReadMimeLimits()).empty() ||
                         LogTellsOfALimit(installation.NewLogText());
    std::string findings;
    if (refused) {
        if (output != input)
            findings = "a limit was passed but the message changed";
    } else {
        findings = Judge(builds, Cdo::ReadMimeLimits());
    }
    ReleaseBuilds(builds);
    return findings;
}

Walked LastWalked() { return g_lastWalked; }

}  // namespace ProcessingLimits
