/*
 * Interposes GMime's message construction and address-list parsing: each definition finds the next
 * function of that name with dlsym(RTLD_NEXT), forwards the call and, while recording is on, keeps
 * what it built. A built message is first passed to the parsed hook, then kept with an added
 * reference. An address list is only counted, and only when no message construction is running.
 * The state lives in file-scope globals shared by both entry points: StartRecording drops what was
 * kept, StopRecording moves it out, and the caller owns the references until ReleaseBuilds.
 */
#include "processor/fuzz/GMimeBuildRecorder.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ProcessingLimits {
namespace {

bool g_recording = false;
// A counter rather than a flag, so an inner construction returning does not clear it while an
// outer one is still running.
int g_insideMessageParse = 0;  // the message parser parses its address fields itself
GMimeBuilds g_builds;
void (*g_parsedHook)(GMimeMessage*) = nullptr;

template <typename Function>
Function Next(const char* name)
{
    void* next = dlsym(RTLD_NEXT, name);
    if (!next) {
        std::fprintf(stderr, "GMime has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(next);
}

// Recurses into group members one level deeper: a top-level group holding another group gives
// groups 2 and groupDepth 2, since the inner group's members sit at depth 2.
void Count(InternetAddressList* list, size_t depth, AddressCounts& counts)
{
    counts.groupDepth = std::max(counts.groupDepth, depth);
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        ++counts.addresses;
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            ++counts.groups;
            Count(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), depth + 1, counts);
        }
    }
}

}  // namespace

AddressCounts CountAddresses(InternetAddressList* list)
{
    AddressCounts counts;
    if (list)
        Count(list, 0, counts);
    return counts;
}

void SetParsedHook(void (*hook)(GMimeMessage* message)) { g_parsedHook = hook; }

void StartRecording()
{
    ReleaseBuilds(g_builds);
    g_recording = true;
}

GMimeBuilds StopRecording()
{
    g_recording = false;
    GMimeBuilds builds = std::move(g_builds);
    g_builds = GMimeBuilds();
    return builds;
}

void ReleaseBuilds(GMimeBuilds& builds)
{
    for (GMimeMessage* message : builds.messages)
        g_object_unref(message);
    builds = GMimeBuilds();
}

}  // namespace ProcessingLimits

using ProcessingLimits::g_builds;
using ProcessingLimits::g_insideMessageParse;
using ProcessingLimits::g_parsedHook;
using ProcessingLimits::g_recording;

extern "C" GMimeMessage* g_mime_parser_construct_message(GMimeParser* parser, GMimeParserOptions* options)
{
    using Function = GMimeMessage* (*)(GMimeParser*, GMimeParserOptions*);
    // Resolved once, at the first call.
    static const auto next = ProcessingLimits::Next<Function>("g_mime_parser_construct_message");
    ++g_insideMessageParse;
    GMimeMessage* message = next(parser, options);
    --g_insideMessageParse;
    if (g_recording && message) {
        if (g_parsedHook)
            g_parsedHook(message);
        g_builds.messages.push_back(GMIME_MESSAGE(g_object_ref(message)));
    }
    return message;
}

extern "C" InternetAddressList* internet_address_list_parse(GMimeParserOptions* options, const char* text)
{
    using Function = InternetAddressList* (*)(GMimeParserOptions*, const char*);
    static const auto next = ProcessingLimits::Next<Function>("internet_address_list_parse");
    InternetAddressList* list = next(options, text);
    if (g_recording && g_insideMessageParse == 0)
        g_builds.laterParses.push_back(ProcessingLimits::CountAddresses(list));
    return list;
}
