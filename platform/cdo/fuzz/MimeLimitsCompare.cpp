/*
 * Parses the bytes with GMime and walks what it built, counting parts, header fields, addresses
 * and groups, parameters, and the tokens GMime's header decoder would make, so these figures can
 * be set beside those CountMimeLimits takes. Builder gathers everything into one GMimeBuilt:
 * Message counts a header block and its addresses and descends into the root entity, Entity
 * recurses through multiparts and embedded messages, and Decoding runs the tokenizer model over
 * each decoded field. ScanShortfall takes both counts over the same bytes and names each figure
 * where GMime built more than the limits counted.
 */
#include "platform/cdo/fuzz/MimeLimitsCompare.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <string>

#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeLimits.h"

namespace Cdo {
namespace {

// Folds A-Z with c | 0x20 and drops a "resent-" prefix, so "Resent-Cc" is read as "cc".
bool IsAddressHeader(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    if (name.rfind("resent-", 0) == 0)
        name.erase(0, 7);
    return name == "from" || name == "sender" || name == "reply-to" || name == "to" || name == "cc" || name == "bcc";
}

bool IsLwsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only control bytes, space, DEL and the listed specials are excluded, so bytes of 128 and above
// count as atom bytes.
bool IsAtom(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte != 127 && std::string_view("()<>@,;:\\\".[]").find(c) == std::string_view::npos;
}

struct Tokens {
    size_t words = 0;    // tokens other than blanks
    size_t unended = 0;  // openings scanned to the end
};

// GMime's tokenizer of a text or of a phrase, in loose mode, step by step:
// a word, an encoded word up to its "?=", or, in a phrase, a run of other
// non-blank bytes; a word ends at "=?" too, and an opening that finds no
// "?=" scans to the end and goes on as a plain word.
Tokens Tokenize(std::string_view in, bool phrase)
{
    Tokens tokens;
    const size_t n = in.size();
    const auto at = [&](size_t i) { return i < n ? in[i] : '\0'; };
    const auto opening = [&](size_t i) { return at(i) == '=' && at(i + 1) == '?'; };
    size_t i = 0;
    // Each pass takes at least one byte (a special run, an opening of two or more, or one atom or
    // non-blank byte), so the loop ends on any input.
    while (i < n) {
        while (i < n && IsLwsp(in[i]))
            ++i;
        if (i == n)
            break;
        ++tokens.words;
        const size_t word = i;
        // In a phrase, a token that starts on a special such as "<" or a quote runs over the
        // following non-blank specials and stops at the next atom byte.
        if (phrase && !IsAtom(in[i])) {
            while (i < n && !IsLwsp(in[i]) && !IsAtom(in[i]))
                ++i;
            continue;
        }
        // An encoded word needs "=?", a charset up to "?", then B or Q and another "?"; only then
        // is a closing "?=" looked for. Without that shape the bytes scanned so far stay part of a
        // plain word.
        if (opening(i)) {
            i += 2;
            while (i < n && in[i] != '?')
                ++i;
            if (at(i) == '?' && at(i + 1) != '\0' && std::string_view("BbQq").find(at(i + 1)) != std::string_view::npos &&
                at(i + 2) == '?') {
                i += 3;
                while (i < n && !(in[i] == '?' && at(i + 1) == '='))
                    ++i;
                if (i < n) {
                    i += 2;
                    continue;
                }
                // For "=?x?Q?ab c" the search for "?=" reaches the end: one opening is unended,
                // the scan resumes at "x", and the plain word "x?Q?ab" runs to the space, so the
                // text makes 2 words and 1 unended opening.
                ++tokens.unended;
                i = word + 2;
            }
        }
        while (i < n && (phrase ? IsAtom(in[i]) : !IsLwsp(in[i])) && !opening(i))
            ++i;
    }
    return tokens;
}

bool IsDecodedHeader(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(c | 0x20); });
    return name.rfind("content-", 0) == 0 || name == "subject" || name == "date" || name == "message-id";
}

struct Builder {
    GMimeBuilt built;

    // A header block counts both as fields and for decoding; the largest block and the sum over
    // all blocks are kept apart.
    void Block(GMimeObject* holder)
    {
        GMimeHeaderList* headers = g_mime_object_get_header_list(holder);
        const auto count = static_cast<size_t>(g_mime_header_list_get_count(headers));
        built.largestBlock = std::max(built.largestBlock, count);
        built.fields += count;
        Decodings(holder);
    }

    void Decodings(GMimeObject* holder)
    {
        GMimeHeaderList* headers = g_mime_object_get_header_list(holder);
        for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
            Decoding(g_mime_header_list_get_header_at(headers, i));
    }

    // What decoding a field costs GMime, in its unfolded text.
    void Decoding(GMimeHeader* header)
    {
        const char* raw = g_mime_header_get_raw_value(header);
        const char* name = g_mime_header_get_name(header);
        const bool addresses = IsAddressHeader(name);
        // A field with no raw value, or one neither decoded nor holding addresses, costs nothing.
        if (!raw || !(addresses || IsDecodedHeader(name)))
            return;
        // GMime returns a new unfolded string, freed once both readings are done.
        char* unfolded = g_mime_utils_header_unfold(raw);
        const Tokens text = Tokenize(unfolded, false);
        // An address field is read both as text and as a phrase and the larger count kept, since
        // the two split specials differently; its words are held to their own limit and never
        // added to decodedWords.
        const Tokens phrase = addresses ? Tokenize(unfolded, true) : Tokens();
        g_free(unfolded);
        // The most unended openings of any one field, under either reading, over all decoded
        // fields.
        built.mostUnended = std::max({built.mostUnended, text.unended, phrase.unended});
        if (addresses) {
            built.largestAddressWords = std::max({built.largestAddressWords, text.words, phrase.words});
        } else {
            built.largestWords = std::max(built.largestWords, text.words);
            built.decodedWords += text.words;
        }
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
        // A part with no such header, or no parameter list, leaves the largest as it was.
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
            // Each field is parsed alone with default options; a value GMime gives no list for
            // adds nothing.
            auto list = GObjectPtr<InternetAddressList>::Take(internet_address_list_parse(nullptr, raw));
            if (list)
                Addresses(list.get(), 0);
        }
    }

    void Addresses(InternetAddressList* list, size_t depth)
    {
        // The top list is depth 0 and each group's members one deeper: "To: team: a@x, b@y;" gives
        // 3 addresses (the group and both members), 1 group and depth 1.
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
        // A message GMime gave no body part ends after its header block.
        if (GMimeObject* root = g_mime_message_get_mime_part(message))
            Entity(root, false);
    }

    // A message's root shares the message's header block; GMime keeps its
    // content fields in the root's list alone.
    void Entity(GMimeObject* object, bool ownBlock)
    {
        // Every entity counts as a part, the root included.
        ++built.parts;
        if (ownBlock)
            Block(object);
        else
            Decodings(object);
        Parameters(object);
        // Multipart children carry their own header blocks; an embedded message starts over at
        // Message, so its block, addresses and root count like the outer message's.
        if (GMIME_IS_MULTIPART(object))
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                Entity(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), true);
        else if (GMIME_IS_MESSAGE_PART(object))
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                Message(inner);
    }
};

// Only a figure where GMime built more is named, joined by commas, as in "parts: the limits count
// 3, GMime builds 5".
void Compare(std::string& shortfall, const char* what, size_t counted, size_t built)
{
    if (counted < built)
        shortfall += std::string(shortfall.empty() ? "" : ", ") + what + ": the limits count " +
                     std::to_string(counted) + ", GMime builds " + std::to_string(built);
}

}  // namespace

GMimeBuilt BuildWithGMime(std::string_view bytes)
{
    detail::EnsureGMime();
    auto stream = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
    // When GMime makes no message every figure stays 0, so no comparison can find a shortfall.
    auto message = GObjectPtr<GMimeMessage>::Take(g_mime_parser_construct_message(parser.get(), nullptr));
    Builder builder;
    if (message)
        builder.Message(message.get());
    return builder.built;
}

std::string ScanShortfall(std::string_view bytes)
{
    const MimeCounts counted = CountMimeLimits(bytes);
    const GMimeBuilt built = BuildWithGMime(bytes);
    std::string shortfall;
    Compare(shortfall, "parts", counted.parts, built.parts);
    Compare(shortfall, "fields of one block", counted.largestBlock, built.largestBlock);
    Compare(shortfall, "fields", counted.fields, built.fields);
    Compare(shortfall, "addresses", counted.addresses, built.addresses);
    Compare(shortfall, "groups", counted.groupOpenings, built.groups);
    // Depth is held to the count of group openings too, since each level of nesting needs a group
    // of its own.
    Compare(shortfall, "group depth", counted.groupOpenings, built.groupDepth);
    Compare(shortfall, "parameters", counted.largestParameters, built.largestParameters);
    Compare(shortfall, "words of one decoded field", counted.largestWords, built.largestWords);
    Compare(shortfall, "decoded words", counted.decodedWords, built.decodedWords);
    Compare(shortfall, "words of one address field", counted.largestAddressWords, built.largestAddressWords);
    Compare(shortfall, "encoded-word openings without an end", counted.mostUnended, built.mostUnended);
    return shortfall;
}

}  // namespace Cdo
