#include "platform/cdo/MimeLimits.h"

#include <algorithm>
#include <limits>

#include "platform/cdo/CountedMimeTypes.h"
#include "platform/cdo/GMimeCharsetTable.h"
#include "platform/cdo/HeaderValueCounts.h"
#include "platform/cdo/LimitedParse.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/SharedBytesStream.h"
#include "platform/registry/RegKey.h"

namespace Cdo {
namespace {

constexpr char kLimitsKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc";
constexpr char kMaxHeaderFieldsValue[] = "MaxHeaderFields";
constexpr char kMaxTotalHeaderFieldsValue[] = "MaxTotalHeaderFields";
constexpr char kMaxPartsValue[] = "MaxMimeParts";
constexpr char kMaxGroupOpeningsValue[] = "MaxGroupOpenings";

std::string Count(size_t limit) { return std::to_string(limit); }

std::string Megabytes(size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// Counts what GMime's parser takes and builds, as it goes, and ends its
// input at the first limit passed.
class LimitCounter final : public EntityWatcher {
public:
    LimitCounter(const MimeLimits& limits, GMimeStream* stream) : m_limits(limits), m_stream(stream)
    {
    }

    const std::string& refusal() const { return m_refusal; }
    const MimeCounts& counts() const { return m_counts; }

    // Every header field the parser takes, of every header block, before
    // anything is built of it; `value` is the parser's own copy of the raw
    // value, which the field is built from next.
    static void OnHeader(GMimeParser*, const char* name, const char* value, gint64, gpointer self)
    {
        static_cast<LimitCounter*>(self)->ReadField(name ? name : "", const_cast<char*>(value));
    }

    // The header block read so far heads the entity GMime makes now.
    void EntityBuilt() override
    {
        m_blockFields = 0;
        if (++m_counts.parts > m_limits.maxParts)
            Refuse("the message holds more than " + Count(m_limits.maxParts) + " parts (the limit " + kMaxPartsValue +
                   ")");
    }

private:
    void ReadField(std::string_view name, char* value)
    {
        if (value && m_refusal.empty())
            CountField(name, value);
        // Past a limit nothing more is built: the field is emptied before
        // GMime makes anything of it, and so is every field it still reads.
        // GMime offers no way to leave out a field it has read (nor to stop
        // its parse): ending our stream stops it only at its next read, and
        // the field that passed the limit (a million group openings its
        // address parser would recurse into) is already in its hands. The
        // value it hands the callback is its own copy of the field, the one
        // it builds the field from next (GMime 3.2); its API types it const.
        if (value && !m_refusal.empty())
            value[0] = '\0';
    }

    void CountField(std::string_view name, std::string_view value)
    {
        m_counts.largestBlock = std::max(m_counts.largestBlock, ++m_blockFields);
        if (m_blockFields > m_limits.maxHeaderFields)
            return Refuse("a header block holds more than " + Count(m_limits.maxHeaderFields) + " fields (the limit " +
                          kMaxHeaderFieldsValue + ")");
        if (++m_counts.fields > m_limits.maxTotalHeaderFields)
            return Refuse("the message's header blocks hold more than " + Count(m_limits.maxTotalHeaderFields) +
                          " fields together (the limit " + kMaxTotalHeaderFieldsValue + ")");
        const FieldKind kind = KindOfField(name);
        if (kind == FieldKind::Other)
            return;
        const std::string field(name.substr(0, 100));
        // Its lines, without their line breaks.
        const size_t length = value.size() - static_cast<size_t>(std::count_if(value.begin(), value.end(), [](char c) {
                                  return c == '\r' || c == '\n';
                              }));
        if (length > m_limits.maxDecodedFieldBytes)
            return Refuse("a " + field + " field is longer than " + Megabytes(m_limits.maxDecodedFieldBytes));
        m_counts.decodedBytes += length;
        if (m_counts.decodedBytes > m_limits.maxDecodedBytes)
            return Refuse("the message's decoded fields (Subject, addresses, Content- fields and the like) are "
                          "longer than " + Megabytes(m_limits.maxDecodedBytes) + " together");
        const FieldValueCounts counts = CountFieldValue(kind, value);
        if (kind == FieldKind::Addresses)
            CountAddresses(field, counts);
        CountWords(field, kind, counts);
        if (kind == FieldKind::Structured)
            CountParameters(field, counts);
        CountUnended(field, counts);
    }

    void CountAddresses(const std::string& field, const FieldValueCounts& counts)
    {
        m_counts.addresses += counts.addresses;
        m_counts.groupOpenings += counts.groupOpenings;
        m_counts.largestAddressWords = std::max(m_counts.largestAddressWords, counts.words);
        if (m_counts.groupOpenings > m_limits.maxGroupOpenings)
            Refuse("the message's address fields hold more than " + Count(m_limits.maxGroupOpenings) +
                   " colons together (group openings; the limit " + kMaxGroupOpeningsValue + ")");
        if (m_counts.addresses > m_limits.maxTotalHeaderFields)
            Refuse("the message's address fields hold more than " + Count(m_limits.maxTotalHeaderFields) +
                   " addresses, words and separators together (the limit " + kMaxTotalHeaderFieldsValue + ")");
        if (counts.words > m_limits.maxAddressWords)
            Refuse("a " + field + " field holds more than " + Count(m_limits.maxAddressWords) +
                   " words and separators (the limit " + kMaxTotalHeaderFieldsValue + ")");
    }

    // An address field's words are bounded as a field by CountAddresses,
    // and count towards the message's words with every other field's.
    void CountWords(const std::string& field, FieldKind kind, const FieldValueCounts& counts)
    {
        m_counts.decodedWords += counts.words;
        if (kind != FieldKind::Addresses) {
            m_counts.largestWords = std::max(m_counts.largestWords, counts.words);
            if (counts.words > m_limits.maxParameters)
                Refuse("a " + field + " field holds more than " + Count(m_limits.maxParameters) +
                       " words (the limit " + kMaxHeaderFieldsValue + ")");
        }
        if (m_counts.decodedWords > m_limits.maxDecodedWords)
            Refuse("the message's decoded fields hold more than " + Count(m_limits.maxDecodedWords) +
                   " words together (the limit " + kMaxTotalHeaderFieldsValue + ")");
    }

    void CountParameters(const std::string& field, const FieldValueCounts& counts)
    {
        m_counts.largestParameters = std::max(m_counts.largestParameters, counts.parameters);
        m_counts.parameters += counts.parameters;
        if (counts.parameters > m_limits.maxParameters)
            Refuse("a " + field + " field holds more than " + Count(m_limits.maxParameters) +
                   " parameters and words (the limit " + kMaxHeaderFieldsValue + ")");
        if (m_counts.parameters > m_limits.maxTotalParameters)
            Refuse("the message's Content-Type and Content-Disposition fields hold more than " +
                   Count(m_limits.maxTotalParameters) + " parameters and words together (the limit " +
                   kMaxTotalHeaderFieldsValue + ")");
    }

    void CountUnended(const std::string& field, const FieldValueCounts& counts)
    {
        m_counts.mostUnended = std::max(m_counts.mostUnended, counts.unended);
        m_counts.unended += counts.unended;
        if (counts.unended > m_limits.maxUnendedOpenings)
            Refuse("a " + field + " field holds more than " + Count(m_limits.maxUnendedOpenings) +
                   " encoded-word openings (\"=?\") without an end (\"?=\") after them");
        if (m_counts.unended > m_limits.maxTotalUnended)
            Refuse("the message's decoded fields hold more than " + Count(m_limits.maxTotalUnended) +
                   " encoded-word openings (\"=?\") without an end (\"?=\") after them together");
    }

    // The first limit passed is the reason; the parser finds the end of its
    // input at its next read.
    void Refuse(std::string why)
    {
        if (!m_refusal.empty())
            return;
        m_refusal = std::move(why);
        EndSharedBytesStream(m_stream);
    }

    const MimeLimits& m_limits;
    GMimeStream* m_stream;
    size_t m_blockFields = 0;  // of the header block being read
    MimeCounts m_counts;
    std::string m_refusal;
};

}  // namespace

MimeLimits ReadMimeLimits()
{
    MimeLimits limits;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kLimitsKey, KEY_READ) != ERROR_SUCCESS)
        return limits;
    const auto read = [&key](const char* name, size_t& limit) {
        DWORD value = 0;
        if (key.QueryDWORDValue(name, value) == ERROR_SUCCESS && value > 0)
            limit = value;
    };
    read(kMaxHeaderFieldsValue, limits.maxHeaderFields);
    limits.maxParameters = limits.maxHeaderFields;
    read(kMaxTotalHeaderFieldsValue, limits.maxTotalHeaderFields);
    limits.maxAddressWords = limits.maxTotalHeaderFields;
    limits.maxDecodedWords = limits.maxTotalHeaderFields;
    limits.maxTotalParameters = limits.maxTotalHeaderFields;
    read(kMaxPartsValue, limits.maxParts);
    read(kMaxGroupOpeningsValue, limits.maxGroupOpenings);
    return limits;
}


LimitedParse ParseWithinLimits(SharedBytes bytes, const MimeLimits& limits)
{
    const GMimeCharsetTableUse charsetTableUse;
    CountMimeEntities();
    const auto stream = GObjectPtr<GMimeStream>::Take(NewSharedBytesStream(std::move(bytes)));
    const auto parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
    LimitCounter counter(limits, stream.get());
    // Every field, whatever its name.
    g_mime_parser_set_header_regex(parser.get(), "", &LimitCounter::OnHeader, &counter);
    LimitedParse parse;
    {
        const WatchEntities watching(&counter);
        parse.message = GObjectPtr<GMimeMessage>::Take(g_mime_parser_construct_message(parser.get(), nullptr));
    }
    parse.refusal = counter.refusal();
    parse.counts = counter.counts();
    if (!parse.refusal.empty())
        parse.message = GObjectPtr<GMimeMessage>();
    return parse;
}

std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits)
{
    if (bytes.empty())
        return "";
    return ParseWithinLimits(std::make_shared<const std::string>(bytes), limits).refusal;
}

MimeCounts CountMimeLimits(std::string_view bytes)
{
    if (bytes.empty())
        return MimeCounts();
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const MimeLimits none{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    return ParseWithinLimits(std::make_shared<const std::string>(bytes), none).counts;
}

}  // namespace Cdo
