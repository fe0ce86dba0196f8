#include "platform/cdo/MimeLimits.h"

#include <gmime/gmime.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/CStringT.h"

namespace Cdo {
namespace {

constexpr char kLimitsKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc";
constexpr char kMaxHeaderFieldsValue[] = "MaxHeaderFields";
constexpr char kMaxTotalHeaderFieldsValue[] = "MaxTotalHeaderFields";
constexpr char kMaxPartsValue[] = "MaxMimeParts";
// A Content-Transfer-Encoding value longer than this names no encoding.
constexpr size_t kLongestEncoding = 1024;

// GMime's linear white space after a delimiter (the LF is already gone).
bool IsLwsp(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimTrailingLwsp(std::string_view text)
{
    while (!text.empty() && IsLwsp(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::CompareNoCase<char>(a, b) == 0;
}

// The name of the field a line starts, as GMime reads it: up to the colon,
// blanks in front of the colon left out.
std::string_view FieldName(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::string_view();
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

// The fields GMime reads as lists of addresses, in a message's header.
bool IsAddressField(std::string_view name)
{
    constexpr std::string_view kResent = "resent-";
    if (name.size() > kResent.size() && EqualsNoCase(name.substr(0, kResent.size()), kResent))
        name.remove_prefix(kResent.size());
    for (const char* field : {"from", "sender", "reply-to", "to", "cc", "bcc"})
        if (EqualsNoCase(name, field))
            return true;
    return false;
}

// What GMime builds for an entity whose header block is read.
enum class EntityKind { Leaf, Multipart, EmbeddedMessage };

struct EntityShape {
    EntityKind kind = EntityKind::Leaf;
    std::string boundary;  // of a multipart
    bool digest = false;
};

EntityShape ShapeOf(EntityKind kind)
{
    EntityShape shape;
    shape.kind = kind;
    return shape;
}

// An encoding GMime decodes: a message part in it is read as a leaf.
bool IsDecodedEncoding(std::string_view value)
{
    if (value.size() > kLongestEncoding)
        return false;
    switch (g_mime_content_encoding_from_string(std::string(value).c_str())) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE:
        return true;
    default:
        return false;
    }
}

// The header block being read, and what it says about its entity.
struct HeaderBlock {
    bool inDigest = false;  // a part of a multipart/digest: a message unless it says otherwise
    size_t fields = 0;
    std::optional<std::string> contentType;  // the last Content-Type field's value; GMime takes that one
    size_t parameterSeparators = 0;
    bool encoded = false;    // every Content-Transfer-Encoding field names one GMime decodes
    bool anyEncoding = false;
    enum class Gathering {
        Nothing,
        ContentType,
        Disposition,  // its parameters are counted
        Addresses,    // its addresses are counted
        Encoding,
    } gathering = Gathering::Nothing;
    std::string encoding;  // the value of the Content-Transfer-Encoding field being read
    bool inQuotes = false;  // in a quoted string of the address field being read

    // The field read so far is whole: its transfer encoding is judged.
    void EndField()
    {
        if (gathering == Gathering::Encoding)
            encoded = (encoded || !anyEncoding) && IsDecodedEncoding(encoding);
        anyEncoding = anyEncoding || gathering == Gathering::Encoding;
        gathering = Gathering::Nothing;
    }
};

// A multipart open around the line being read.
struct OpenMultipart {
    std::string boundary;
    bool digest;
};

// The delimiter line a line is, if any: of which open multipart, closing or not.
struct Delimiter {
    size_t level;
    bool closing;
};

class LimitScan {
public:
    LimitScan(std::string_view bytes, const MimeLimits& limits) : m_bytes(bytes), m_limits(limits) {}

    std::string Run()
    {
        StartHeaderBlock(false);
        for (size_t pos = 0; pos < m_bytes.size() && m_refusal.empty();) {
            const size_t lf = m_bytes.find('\n', pos);
            const size_t next = lf == std::string_view::npos ? m_bytes.size() : lf + 1;
            std::string_view line = m_bytes.substr(pos, next - pos);
            pos = next;
            if (!line.empty() && line.back() == '\n')
                line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ReadLine(line);
        }
        return m_refusal;
    }

private:
    void ReadLine(std::string_view line)
    {
        if (m_inHeader) {
            // GMime ends a header block at a delimiter line as at an empty one.
            if (!line.empty() && !FindDelimiter(line)) {
                ReadHeaderLine(line);
                return;
            }
            EndHeaderBlock();
            if (line.empty())
                return;
            // An embedded message whose header block the delimiter ends at once.
            while (m_inHeader && m_refusal.empty())
                EndHeaderBlock();
        }
        if (const std::optional<Delimiter> delimiter = FindDelimiter(line))
            ReadDelimiter(*delimiter);
    }

    void ReadHeaderLine(std::string_view line)
    {
        HeaderBlock& block = m_block;
        if (line.front() == ' ' || line.front() == '\t') {
            if (block.gathering == HeaderBlock::Gathering::ContentType)
                AppendContentType(line);
            else if (block.gathering == HeaderBlock::Gathering::Disposition)
                CountParameters(line, "Content-Disposition");
            else if (block.gathering == HeaderBlock::Gathering::Addresses)
                CountAddresses(line);
            else if (block.gathering == HeaderBlock::Gathering::Encoding && block.encoding.size() <= kLongestEncoding)
                block.encoding.append(line.substr(0, kLongestEncoding + 1));
            return;
        }
        block.EndField();
        if (++block.fields > m_limits.maxHeaderFields)
            return Refuse("a header block holds more than " + std::to_string(m_limits.maxHeaderFields) +
                          " fields (the limit " + kMaxHeaderFieldsValue + ")");
        if (++m_totalFields > m_limits.maxTotalHeaderFields)
            return Refuse("the message's header blocks hold more than " +
                          std::to_string(m_limits.maxTotalHeaderFields) + " fields together (the limit " +
                          kMaxTotalHeaderFieldsValue + ")");
        const std::string_view name = FieldName(line);
        const std::string_view value = line.substr(std::min(line.size(), line.find(':') + 1));
        if (EqualsNoCase(name, "content-type")) {
            block.gathering = HeaderBlock::Gathering::ContentType;
            block.contentType.emplace();
            block.parameterSeparators = 0;
            AppendContentType(value);
        } else if (EqualsNoCase(name, "content-disposition")) {
            block.gathering = HeaderBlock::Gathering::Disposition;
            block.parameterSeparators = 0;
            CountParameters(value, "Content-Disposition");
        } else if (IsAddressField(name)) {
            block.gathering = HeaderBlock::Gathering::Addresses;
            block.inQuotes = false;
            ++m_addresses;
            CountAddresses(value);
        } else if (EqualsNoCase(name, "content-transfer-encoding")) {
            block.gathering = HeaderBlock::Gathering::Encoding;
            block.encoding.assign(value.substr(0, kLongestEncoding + 1));
        }
    }

    // GMime's parameter list costs it far more than the bytes it is read
    // from: the separators are counted before either reads it.
    void CountParameters(std::string_view text, const char* field)
    {
        HeaderBlock& block = m_block;
        for (char c : text)
            block.parameterSeparators += c == ';';
        if (block.parameterSeparators > m_limits.maxHeaderFields)
            Refuse(std::string("a ") + field + " field holds more than " + std::to_string(m_limits.maxHeaderFields) +
                   " parameters (the limit " + kMaxHeaderFieldsValue + ")");
    }

    // So does each address of a message's address fields: their separators
    // (not those in a quoted name) are counted in all of them together.
    void CountAddresses(std::string_view text)
    {
        HeaderBlock& block = m_block;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"')
                block.inQuotes = !block.inQuotes;
            else if (text[i] == '\\' && block.inQuotes)
                ++i;
            else if (text[i] == ',' && !block.inQuotes)
                ++m_addresses;
        }
        if (m_addresses > m_limits.maxTotalHeaderFields)
            Refuse("the message's address fields hold more than " + std::to_string(m_limits.maxTotalHeaderFields) +
                   " addresses together (the limit " + kMaxTotalHeaderFieldsValue + ")");
    }

    void AppendContentType(std::string_view text)
    {
        CountParameters(text, "Content-Type");
        // Unfolded as GMime reads it: the line break goes, the blank stays.
        if (m_refusal.empty())
            m_block.contentType->append(text);
    }

    void StartHeaderBlock(bool inDigest)
    {
        m_block = HeaderBlock();
        m_block.inDigest = inDigest;
        m_inHeader = true;
    }

    // The entity the block heads is built: an embedded message's own header
    // block follows, a multipart's delimiter lines are looked for.
    void EndHeaderBlock()
    {
        m_block.EndField();
        EntityShape shape = Classify(m_block);
        m_inHeader = false;
        if (shape.kind == EntityKind::EmbeddedMessage) {
            CountPart();
            StartHeaderBlock(false);
        } else if (shape.kind == EntityKind::Multipart) {
            Open(std::move(shape.boundary), shape.digest);
        }
    }

    static EntityShape Classify(const HeaderBlock& block)
    {
        const bool encoded = block.anyEncoding && block.encoded;
        if (!block.contentType)
            return ShapeOf(block.inDigest && !encoded ? EntityKind::EmbeddedMessage : EntityKind::Leaf);
        GObjectPtr<GMimeContentType> type =
            GObjectPtr<GMimeContentType>::Take(g_mime_content_type_parse(nullptr, block.contentType->c_str()));
        if (g_mime_content_type_is_type(type.get(), "multipart", "*")) {
            const char* boundary = g_mime_content_type_get_parameter(type.get(), "boundary");
            if (!boundary)
                return ShapeOf(EntityKind::Leaf);  // GMime reads its whole body as the preamble
            EntityShape shape = ShapeOf(EntityKind::Multipart);
            shape.boundary = boundary;
            shape.digest = g_mime_content_type_is_type(type.get(), "multipart", "digest") != FALSE;
            return shape;
        }
        if (encoded)
            return ShapeOf(EntityKind::Leaf);
        // A type GMime cannot read falls back to the default, which in a
        // digest is a message.
        if (block.inDigest && g_mime_content_type_is_type(type.get(), "application", "octet-stream"))
            return ShapeOf(EntityKind::EmbeddedMessage);
        if (!g_mime_content_type_is_type(type.get(), "message", "*"))
            return ShapeOf(EntityKind::Leaf);
        GObjectPtr<GMimeObject> object = GObjectPtr<GMimeObject>::Take(g_mime_object_new(nullptr, type.get()));
        return ShapeOf(GMIME_IS_MESSAGE_PART(object.get()) ? EntityKind::EmbeddedMessage : EntityKind::Leaf);
    }

    void ReadDelimiter(Delimiter delimiter)
    {
        // What is open inside the multipart ends with it.
        while (m_open.size() > delimiter.level + 1)
            Close();
        if (delimiter.closing) {
            Close();
            return;
        }
        CountPart();
        StartHeaderBlock(m_open.back().digest);
    }

    void CountPart()
    {
        if (++m_parts > m_limits.maxParts)
            Refuse("the message holds more than " + std::to_string(m_limits.maxParts) + " parts (the limit " +
                   kMaxPartsValue + ")");
    }

    // As GMime matches them: "--", a boundary of an open multipart, for a
    // closing one "--" again, then nothing but linear white space; the
    // innermost multipart first.
    std::optional<Delimiter> FindDelimiter(std::string_view line) const
    {
        if (m_open.empty() || line.size() < 2 || line[0] != '-' || line[1] != '-')
            return std::nullopt;
        const std::string_view rest = line.substr(2);
        const std::string_view trimmed = TrimTrailingLwsp(rest);
        std::optional<Delimiter> found;
        if (trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == "--") {
            const auto exact = m_byBoundary.find(trimmed.substr(0, trimmed.size() - 2));
            if (exact != m_byBoundary.end())
                found = Delimiter{exact->second.back(), true};
        }
        const auto same = m_byTrimmedBoundary.find(trimmed);
        if (same == m_byTrimmedBoundary.end())
            return found;
        for (auto level = same->second.rbegin(); level != same->second.rend(); ++level) {
            if (found && *level <= found->level)
                break;
            const std::string& boundary = m_open[*level].boundary;
            if (rest.substr(0, boundary.size()) == boundary)
                return Delimiter{*level, false};
        }
        return found;
    }

    void Open(std::string boundary, bool digest)
    {
        m_byBoundary[boundary].push_back(m_open.size());
        m_byTrimmedBoundary[std::string(TrimTrailingLwsp(boundary))].push_back(m_open.size());
        m_open.push_back(OpenMultipart{std::move(boundary), digest});
    }

    void Close()
    {
        const std::string& boundary = m_open.back().boundary;
        Forget(m_byBoundary, boundary);
        Forget(m_byTrimmedBoundary, TrimTrailingLwsp(boundary));
        m_open.pop_back();
    }

    using LevelsByBoundary = std::map<std::string, std::vector<size_t>, std::less<>>;

    static void Forget(LevelsByBoundary& levels, std::string_view boundary)
    {
        const auto found = levels.find(boundary);
        found->second.pop_back();
        if (found->second.empty())
            levels.erase(found);
    }

    void Refuse(std::string why)
    {
        if (m_refusal.empty())
            m_refusal = std::move(why);
    }

    std::string_view m_bytes;
    const MimeLimits& m_limits;
    HeaderBlock m_block;
    bool m_inHeader = false;
    size_t m_parts = 1;     // the message's own entity
    size_t m_totalFields = 0;
    size_t m_addresses = 0;  // at least as many as the address fields hold
    std::vector<OpenMultipart> m_open;       // innermost last
    LevelsByBoundary m_byBoundary;           // where in m_open each boundary is open
    LevelsByBoundary m_byTrimmedBoundary;    // the same, by the boundary without blanks at its end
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
    read(kMaxTotalHeaderFieldsValue, limits.maxTotalHeaderFields);
    read(kMaxPartsValue, limits.maxParts);
    return limits;
}

std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits)
{
    detail::EnsureGMime();
    return LimitScan(bytes, limits).Run();
}

}  // namespace Cdo
