#include "platform/cdo/fuzz/MimeLimitsCompare.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <string>

#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeLimits.h"

namespace Cdo {
namespace {

bool IsAddressHeader(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    if (name.rfind("resent-", 0) == 0)
        name.erase(0, 7);
    return name == "from" || name == "sender" || name == "reply-to" || name == "to" || name == "cc" || name == "bcc";
}

struct Builder {
    GMimeBuilt built;

    void Block(GMimeObject* holder)
    {
        const auto count = static_cast<size_t>(g_mime_header_list_get_count(g_mime_object_get_header_list(holder)));
        built.largestBlock = std::max(built.largestBlock, count);
        built.fields += count;
    }

    void Parameters(GMimeObject* object)
    {
        if (GMimeContentType* type = g_mime_object_get_content_type(object))
            Parameters(g_mime_content_type_get_parameters(type));
        if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object))
            Parameters(g_mime_content_disposition_get_parameters(disposition));
    }

    void Parameters(GMimeParamList* list)
    {
        if (list)
            built.largestParameters = std::max(built.largestParameters, static_cast<size_t>(g_mime_param_list_length(list)));
    }

    // Each address field of a message's header block, as GMime parses it.
    void Addresses(GMimeMessage* message)
    {
        GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
        for (int i = 0; i < g_mime_header_list_get_count(headers); ++i) {
            GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
            const char* raw = g_mime_header_get_raw_value(header);
            if (!raw || !IsAddressHeader(g_mime_header_get_name(header)))
                continue;
            auto list = GObjectPtr<InternetAddressList>::Take(internet_address_list_parse(nullptr, raw));
            if (list)
                Addresses(list.get(), 0);
        }
    }

    void Addresses(InternetAddressList* list, size_t depth)
    {
        built.groupDepth = std::max(built.groupDepth, depth);
        for (int i = 0; i < internet_address_list_length(list); ++i) {
            InternetAddress* address = internet_address_list_get_address(list, i);
            ++built.addresses;
            if (INTERNET_ADDRESS_IS_GROUP(address)) {
                ++built.groups;
                Addresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), depth + 1);
            }
        }
    }

    void Message(GMimeMessage* message)
    {
        Block(GMIME_OBJECT(message));
        Addresses(message);
        if (GMimeObject* root = g_mime_message_get_mime_part(message))
            Entity(root, false);
    }

    // A message's root shares the message's header block.
    void Entity(GMimeObject* object, bool ownBlock)
    {
        ++built.parts;
        if (ownBlock)
            Block(object);
        Parameters(object);
        if (GMIME_IS_MULTIPART(object))
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                Entity(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), true);
        else if (GMIME_IS_MESSAGE_PART(object))
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                Message(inner);
    }
};

void Compare(std::string& shortfall, const char* what, size_t scanned, size_t built)
{
    if (scanned < built)
        shortfall += std::string(shortfall.empty() ? "" : ", ") + what + ": the scan counts " +
                     std::to_string(scanned) + ", GMime builds " + std::to_string(built);
}

}  // namespace

GMimeBuilt BuildWithGMime(std::string_view bytes)
{
    detail::EnsureGMime();
    auto stream = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
    auto message = GObjectPtr<GMimeMessage>::Take(g_mime_parser_construct_message(parser.get(), nullptr));
    Builder builder;
    if (message)
        builder.Message(message.get());
    return builder.built;
}

std::string ScanShortfall(std::string_view bytes)
{
    const MimeCounts scanned = CountMimeLimits(bytes);
    const GMimeBuilt built = BuildWithGMime(bytes);
    std::string shortfall;
    Compare(shortfall, "parts", scanned.parts, built.parts);
    Compare(shortfall, "fields of one block", scanned.largestBlock, built.largestBlock);
    Compare(shortfall, "fields", scanned.fields, built.fields);
    Compare(shortfall, "addresses", scanned.addresses, built.addresses);
    Compare(shortfall, "groups", scanned.groupOpenings, built.groups);
    Compare(shortfall, "group depth", scanned.groupOpenings, built.groupDepth);
    Compare(shortfall, "parameters", scanned.largestParameters, built.largestParameters);
    return shortfall;
}

}  // namespace Cdo
