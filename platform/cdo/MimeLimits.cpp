#include "platform/cdo/MimeLimits.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <limits>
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
constexpr char kMaxGroupOpeningsValue[] = "MaxGroupOpenings";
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
// blanks in front of the colon left out. None where GMime drops the line:
// without a colon, or with a blank or a control character in the name.
std::optional<std::string_view> FieldName(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return std::nullopt;
    return name;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A value GMime's Content-Type parser reads as it stands: nothing but
// printable ASCII and tabs.
bool IsPlainValue(std::string_view value)
{
    return std::all_of(value.begin(), value.end(), [](char c) { return (c >= ' ' && c <= '~') || c == '\t'; });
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

// The fields whose text GMime decodes as it reads them (or this layer when
// asked for them), besides the address fields.
bool IsDecodedField(std::string_view name)
{
    constexpr std::string_view kContent = "content-";
    if (name.size() >= kContent.size() && EqualsNoCase(name.substr(0, kContent.size()), kContent))
        return true;
    for (const char* field : {"subject", "date", "message-id"})
        if (EqualsNoCase(name, field))
            return true;
    return false;
}

// A byte GMime's phrase decoder reads as part of a word (an atom).
bool IsAtomByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || byte == ' ')
        return false;
    return std::string_view("()<>@,;:\\\".[]").find(c) == std::string_view::npos;
}

// What GMime's decoder makes of a field's text, counted as it goes. GMime
// splits the text into tokens: words between blanks, and encoded words,
// which start wherever "=?" does, even inside a word. An encoded word's
// charset runs to the next "?", then come a letter B or Q and a "?", then
// its text up to the next "?=": "=" and "=?" inside the text are text (base64
// padding ends in "="). An encoded word whose text finds no "?=" sends GMime
// to the end of the text it decodes and back to just after its "=?", from
// where the rest is read again as words, every "=?" in it a new opening: such
// an opening is counted as one without an end, with the openings after it.
// The text GMime decodes is the unfolded field, or in a structured field a
// parameter value or a display name, which may end at any blank or separator
// but a dot: there an encoded word being read is taken as without an end.
class FieldDecoding {
public:
    // Text is one text; a structured field's parameter values and display
    // names end at separators too; an address field's display names are
    // phrases, split at every separator.
    enum class Kind { None, Text, Structured, Addresses };

    void Start(Kind kind)
    {
        *this = FieldDecoding();
        m_kind = kind;
    }
    Kind kind() const { return m_kind; }

    void Read(std::string_view text)
    {
        if (m_kind == Kind::None)
            return;
        for (const char c : text)
            ReadByte(c);
    }

    // The field is whole: an encoded word still being read has no end.
    void End()
    {
        if (m_state == State::Text)
            Unended();
        m_state = State::Outside;
    }

    // Words as GMime's decoder splits the text, the words it would read
    // again after the encoded word being read included.
    size_t words() const { return m_words + m_again.words; }
    size_t unended() const { return m_unended; }

private:
    // Where in an encoded word the byte read lies, if in one.
    enum class State { Outside, Charset, Encoding, EncodingEnd, Text };
    enum class Class { Blank, Atom, Other };

    // The rest of the text after an opening, as GMime reads it again when
    // the encoded word finds no end: words split at blanks and at "=?".
    struct ReadAgain {
        size_t words = 0;
        size_t openings = 0;
        bool inWord = true;  // the word of the opening goes on
    };

    void ReadByte(char c)
    {
        // Unfolding drops every CR (and line break), and unquoting every
        // backslash and quote of a parameter or name: none keeps "=" from "?".
        if (c == '\r')
            return;
        const bool unquoted = m_kind != Kind::Text && (c == '\\' || c == '"');
        const bool opening = c == '?' && m_afterEquals;
        if (!unquoted)
            m_afterEquals = c == '=';
        const bool blank = IsBlank(c);
        if (m_kind == Kind::Addresses) {
            // A phrase's words: every run of atoms and every other byte, and
            // a word at every "=?".
            const Class type = blank ? Class::Blank : IsAtomByte(c) ? Class::Atom : Class::Other;
            m_words += (type == Class::Atom && m_class != Class::Atom) + (type == Class::Other) + opening;
            m_class = type;
        }
        if (m_state != State::Outside) {
            ReadAgainByte(blank, opening);
            ReadInWord(c, opening);
        } else {
            ReadOutside(c, blank, opening);
        }
        if (c == '\0') {
            // GMime's text ends at a zero byte.
            End();
            m_afterEquals = false;
        } else if (m_kind != Kind::Text && m_state != State::Outside && EndsValue(c)) {
            Unended();
        }
    }

    void ReadOutside(char c, bool blank, bool opening)
    {
        if (opening) {
            // A new token, unless the "=" started one.
            m_words += m_kind != Kind::Addresses && !m_equalsStartedWord;
            m_state = State::Charset;
            m_again = ReadAgain();
            return;
        }
        const bool starts = !blank && !m_inWord;
        m_words += m_kind != Kind::Addresses && starts;
        if (c == '=')
            m_equalsStartedWord = starts;
        m_inWord = !blank;
    }

    void ReadInWord(char c, bool opening)
    {
        switch (m_state) {
        case State::Charset:
            if (c == '?')
                m_state = State::Encoding;
            return;
        case State::Encoding:
            if (std::string_view("BbQq").find(c) != std::string_view::npos) {
                m_state = State::EncodingEnd;
                return;
            }
            break;
        case State::EncodingEnd:
            if (c == '?') {
                m_state = State::Text;
                m_afterQuestion = false;
                return;
            }
            break;
        case State::Text:
            if (c == '=' && m_afterQuestion) {
                // The word's end: what followed its opening was its text.
                m_state = State::Outside;
                m_inWord = false;
                m_afterEquals = false;
                if (m_kind != Kind::Text)
                    m_words += m_again.words;  // what unquoting might have ended sooner
                m_again = ReadAgain();
                return;
            }
            m_afterQuestion = c == '?';
            return;
        case State::Outside:
            return;
        }
        // No "?B?" or "?Q?" after the charset: GMime reads on as a plain word
        // from the "?", the byte read included.
        m_state = State::Outside;
        m_again = ReadAgain();
        m_inWord = true;
        ReadOutside(c, IsBlank(c), opening);
    }

    void ReadAgainByte(bool blank, bool opening)
    {
        m_again.words += (!blank && !m_again.inWord) + opening;
        m_again.openings += opening;
        m_again.inWord = !blank;
    }

    // The encoded word being read ends with the text: its opening and the
    // openings after it are read to the end, their words read again.
    void Unended()
    {
        if (m_state == State::Text || m_kind != Kind::Text) {
            m_unended += 1 + m_again.openings;
            m_words += m_again.words;
            m_inWord = m_again.inWord;
        }
        m_state = State::Outside;
        m_again = ReadAgain();
    }

    // Where a parameter value or a display name may end.
    static bool EndsValue(char c)
    {
        return static_cast<unsigned char>(c) <= ' ' || c == '\x7f' ||
               std::string_view("\"();,<>:@[]").find(c) != std::string_view::npos;
    }

    Kind m_kind = Kind::None;
    State m_state = State::Outside;
    Class m_class = Class::Blank;  // of the last byte, in a phrase
    bool m_inWord = false;           // outside an encoded word, in a token
    bool m_afterEquals = false;      // the last byte was "=", bytes unfolding or unquoting drops left out
    bool m_equalsStartedWord = false;  // that "=" started a token
    bool m_afterQuestion = false;    // in an encoded word's text, the last byte was "?"
    ReadAgain m_again;               // after the opening of the encoded word being read
    size_t m_words = 0;
    size_t m_unended = 0;
};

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
    bool anyLine = false;  // a line of the block was read
    bool dropped = false;  // the last line was dropped: it was no field
    std::optional<std::string> contentType;  // the last Content-Type field's value; GMime takes that one
    size_t contentTypeStart = 0;  // where that field lies in the message, its line breaks included
    size_t contentTypeEnd = 0;
    size_t parameters = 0;      // of the Content-Type or Content-Disposition field being read
    bool afterBlank = true;     // the last byte of the field being read was a blank (or none was read)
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
            m_lineStart = pos;
            m_lineEnd = next;
            pos = next;
            if (!line.empty() && line.back() == '\n')
                line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ReadLine(line);
        }
        if (m_inHeader && m_refusal.empty())
            FinishDecoding(true);
        return m_refusal;
    }

    MimeCounts Counts() const
    {
        MimeCounts counts;
        counts.parts = m_parts;
        counts.largestBlock = m_largestBlock;
        counts.fields = m_totalFields;
        counts.addresses = m_addresses;
        counts.groupOpenings = m_groupOpenings;
        counts.largestParameters = m_largestParameters;
        counts.largestWords = m_largestWords;
        counts.largestAddressWords = m_largestAddressWords;
        counts.decodedWords = m_decodedWords;
        counts.mostUnended = m_mostUnended;
        return counts;
    }

private:
    void ReadLine(std::string_view line)
    {
        if (m_inHeader) {
            // GMime ends a header block at a delimiter line as at an empty
            // one, but not at one it reads in two pieces after a CR.
            if (!line.empty() && (!FindDelimiter(line) || SplitAfterCr())) {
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

    // GMime's parser reads the message in blocks of 4096 bytes, and takes a
    // header line that one block ends in after a CR, its line feed in the
    // next, for no delimiter line: it reads it as a header line, and the
    // header block goes on.
    bool SplitAfterCr() const
    {
        constexpr size_t kReadBlock = 4096;
        if (m_lineEnd == 0 || m_bytes[m_lineEnd - 1] != '\n')
            return false;
        const size_t lf = m_lineEnd - 1;
        const size_t cr = m_bytes.find('\r', m_lineStart);
        return cr < lf - lf % kReadBlock;
    }

    void ReadHeaderLine(std::string_view line)
    {
        HeaderBlock& block = m_block;
        const bool blankFirst = line.front() == ' ' || line.front() == '\t';
        // A block's first line that starts with a blank continues nothing,
        // nor does one after a line GMime drops: GMime may read it as a
        // field of its own, or, without a colon, with the lines after it.
        if (blankFirst && (!block.anyLine || block.dropped)) {
            block.anyLine = true;
            const size_t colon = line.find(':');
            block.dropped = colon == std::string_view::npos;
            if (block.dropped)
                return;
            CountField();
            size_t name = line.find_first_not_of(" \t");
            if (const std::optional<std::string_view> trimmed = FieldName(line.substr(name)))
                StartDecoding(*trimmed, line.substr(colon + 1));
            return;
        }
        block.anyLine = true;
        if (blankFirst) {
            if (block.gathering == HeaderBlock::Gathering::ContentType) {
                block.contentTypeEnd = m_lineEnd;
                AppendContentType(line);
            } else if (block.gathering == HeaderBlock::Gathering::Disposition)
                CountParameters(line, "Content-Disposition");
            else if (block.gathering == HeaderBlock::Gathering::Addresses)
                CountAddresses(line);
            else if (block.gathering == HeaderBlock::Gathering::Encoding && block.encoding.size() <= kLongestEncoding)
                block.encoding.append(line.substr(0, kLongestEncoding + 1));
            if (m_refusal.empty()) {
                m_decoding.Read(line);
                CountDecodedBytes(line);
                FinishDecoding(false);
            }
            return;
        }
        EndField();
        // GMime drops the line.
        const std::optional<std::string_view> name = FieldName(line);
        block.dropped = !name;
        if (!name)
            return;
        CountField();
        if (!m_refusal.empty())
            return;
        const std::string_view value = line.substr(line.find(':') + 1);
        block.afterBlank = true;
        if (EqualsNoCase(*name, "content-type")) {
            block.gathering = HeaderBlock::Gathering::ContentType;
            block.contentType.emplace();
            block.contentTypeStart = m_lineStart;
            block.contentTypeEnd = m_lineEnd;
            block.parameters = 0;
            AppendContentType(value);
        } else if (EqualsNoCase(*name, "content-disposition")) {
            block.gathering = HeaderBlock::Gathering::Disposition;
            block.parameters = 0;
            CountParameters(value, "Content-Disposition");
        } else if (IsAddressField(*name)) {
            block.gathering = HeaderBlock::Gathering::Addresses;
            ++m_addresses;
            CountAddresses(value);
        } else if (EqualsNoCase(*name, "content-transfer-encoding")) {
            block.gathering = HeaderBlock::Gathering::Encoding;
            block.encoding.assign(value.substr(0, kLongestEncoding + 1));
        }
        if (m_refusal.empty())
            StartDecoding(*name, value);
    }

    // The field read so far is whole.
    void EndField()
    {
        FinishDecoding(true);
        m_block.EndField();
    }

    // A field GMime or this layer decodes is read for what decoding it costs.
    void StartDecoding(std::string_view name, std::string_view value)
    {
        m_decodedName.assign(name.substr(0, 100));
        if (IsAddressField(name))
            m_decoding.Start(FieldDecoding::Kind::Addresses);
        else if (EqualsNoCase(name, "content-type") || EqualsNoCase(name, "content-disposition"))
            m_decoding.Start(FieldDecoding::Kind::Structured);
        else
            m_decoding.Start(IsDecodedField(name) ? FieldDecoding::Kind::Text : FieldDecoding::Kind::None);
        m_decoding.Read(value);
        m_decodedBytes = 0;
        CountDecodedBytes(value);
        FinishDecoding(false);
    }

    // GMime holds a field it decodes several times over (the raw value, the
    // unfolded text, the text in UTF-8, the decoded text): one of megabytes
    // costs it some 9 bytes a byte, past the memory bound.
    void CountDecodedBytes(std::string_view text)
    {
        if (m_decoding.kind() == FieldDecoding::Kind::None)
            return;
        m_decodedBytes += text.size();
        if (m_decodedBytes > m_limits.maxDecodedFieldBytes)
            Refuse("a " + m_decodedName + " field is longer than " +
                   std::to_string(m_limits.maxDecodedFieldBytes / (1024 * 1024)) + " MB");
    }

    // Checks the counts of the field being decoded, at its end (`whole`)
    // or after each of its lines, so that a field past a limit is refused
    // before more of it is read.
    void FinishDecoding(bool whole)
    {
        if (m_decoding.kind() == FieldDecoding::Kind::None)
            return;
        if (whole) {
            m_decoding.End();
            m_mostUnended = std::max(m_mostUnended, m_decoding.unended());
        }
        // Openings are judged once the field is whole: the other limits on
        // what its lines hold come first.
        if (whole && m_decoding.unended() > m_limits.maxUnendedOpenings)
            Refuse("a " + m_decodedName + " field holds more than " + std::to_string(m_limits.maxUnendedOpenings) +
                   " encoded-word openings (\"=?\") without an end (\"?=\") after them");
        if (m_decoding.kind() == FieldDecoding::Kind::Addresses) {
            m_largestAddressWords = std::max(m_largestAddressWords, m_decoding.words());
            if (m_decoding.words() > m_limits.maxAddressWords)
                Refuse("a " + m_decodedName + " field holds more than " + std::to_string(m_limits.maxAddressWords) +
                       " words and separators (the limit " + kMaxTotalHeaderFieldsValue + ")");
        } else {
            m_largestWords = std::max(m_largestWords, m_decoding.words());
            if (m_decoding.words() > m_limits.maxParameters)
                Refuse("a " + m_decodedName + " field holds more than " + std::to_string(m_limits.maxParameters) +
                       " words (the limit " + kMaxHeaderFieldsValue + ")");
            if (m_decodedWordsBefore + m_decoding.words() > m_limits.maxDecodedWords)
                Refuse("the message's decoded fields hold more than " + std::to_string(m_limits.maxDecodedWords) +
                       " words together (the limit " + kMaxTotalHeaderFieldsValue + ")");
            m_decodedWords = m_decodedWordsBefore + m_decoding.words();
        }
        if (whole) {
            m_decodedWordsBefore = m_decodedWords;
            m_decoding.Start(FieldDecoding::Kind::None);
        }
    }

    void CountField()
    {
        m_largestBlock = std::max(m_largestBlock, ++m_block.fields);
        if (m_block.fields > m_limits.maxHeaderFields)
            return Refuse("a header block holds more than " + std::to_string(m_limits.maxHeaderFields) +
                          " fields (the limit " + kMaxHeaderFieldsValue + ")");
        if (++m_totalFields > m_limits.maxTotalHeaderFields)
            Refuse("the message's header blocks hold more than " + std::to_string(m_limits.maxTotalHeaderFields) +
                   " fields together (the limit " + kMaxTotalHeaderFieldsValue + ")");
    }

    // GMime's parameter list costs it far more than the bytes it is read
    // from, and so does every word between blanks of it, which GMime decodes
    // one by one: the separators and the words are counted, quotes and
    // comments not trusted to hide any.
    void CountParameters(std::string_view text, const char* field)
    {
        HeaderBlock& block = m_block;
        for (const char c : text) {
            const bool blank = IsBlank(c);
            block.parameters += (!blank && block.afterBlank) + (c == ';');
            block.afterBlank = blank;
        }
        m_largestParameters = std::max(m_largestParameters, block.parameters);
        if (block.parameters > m_limits.maxParameters)
            Refuse(std::string("a ") + field + " field holds more than " + std::to_string(m_limits.maxParameters) +
                   " parameters and words (the limit " + kMaxHeaderFieldsValue + ")");
    }

    // So do the addresses of a message's address fields, and GMime makes one
    // of every group, group opening and angle address as of every word
    // between blanks: each of these, separators, quotes and comments is
    // counted as an address, in all address fields together. A colon opens
    // a group, into which GMime's parser recurses: those are bounded apart.
    void CountAddresses(std::string_view text)
    {
        HeaderBlock& block = m_block;
        for (const char c : text) {
            const bool blank = IsBlank(c);
            m_addresses += !blank && block.afterBlank;
            block.afterBlank = blank;
            switch (c) {
            case ':':
                ++m_groupOpenings;
                [[fallthrough]];
            case ',':
            case ';':
            case '<':
            case '>':
            case '(':
            case '"':
                ++m_addresses;
                break;
            default:
                break;
            }
        }
        if (m_groupOpenings > m_limits.maxGroupOpenings)
            Refuse("the message's address fields hold more than " + std::to_string(m_limits.maxGroupOpenings) +
                   " colons together (group openings; the limit " + kMaxGroupOpeningsValue + ")");
        if (m_addresses > m_limits.maxTotalHeaderFields)
            Refuse("the message's address fields hold more than " + std::to_string(m_limits.maxTotalHeaderFields) +
                   " addresses, words and separators together (the limit " + kMaxTotalHeaderFieldsValue + ")");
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
        EndField();
        EntityShape shape = Classify(m_block);
        m_inHeader = false;
        if (shape.kind == EntityKind::EmbeddedMessage) {
            CountPart();
            StartHeaderBlock(false);
        } else if (shape.kind == EntityKind::Multipart) {
            Open(std::move(shape.boundary), shape.digest);
        }
    }

    EntityShape Classify(const HeaderBlock& block) const
    {
        const bool encoded = block.anyEncoding && block.encoded;
        if (!block.contentType)
            return ShapeOf(block.inDigest && !encoded ? EntityKind::EmbeddedMessage : EntityKind::Leaf);
        const GObjectPtr<GMimeObject> object = EntityOf(block);
        if (!object)
            return ShapeOf(EntityKind::Leaf);
        GMimeContentType* type = g_mime_object_get_content_type(object.get());
        if (GMIME_IS_MULTIPART(object.get())) {
            const char* boundary = g_mime_content_type_get_parameter(type, "boundary");
            if (!boundary)
                return ShapeOf(EntityKind::Leaf);  // GMime reads its whole body as the preamble
            EntityShape shape = ShapeOf(EntityKind::Multipart);
            shape.boundary = boundary;
            shape.digest = g_mime_content_type_is_type(type, "multipart", "digest") != FALSE;
            return shape;
        }
        if (encoded)
            return ShapeOf(EntityKind::Leaf);
        // A type GMime cannot read falls back to the default, which in a
        // digest is a message.
        if (block.inDigest && g_mime_content_type_is_type(type, "application", "octet-stream"))
            return ShapeOf(EntityKind::EmbeddedMessage);
        return ShapeOf(GMIME_IS_MESSAGE_PART(object.get()) ? EntityKind::EmbeddedMessage : EntityKind::Leaf);
    }

    // The entity GMime makes of the block's Content-Type field.
    GObjectPtr<GMimeObject> EntityOf(const HeaderBlock& block) const
    {
        if (IsPlainValue(*block.contentType)) {
            const auto type =
                GObjectPtr<GMimeContentType>::Take(g_mime_content_type_parse(nullptr, block.contentType->c_str()));
            return GObjectPtr<GMimeObject>::Take(g_mime_object_new(nullptr, type.get()));
        }
        // Other bytes GMime's header reading may change first (raw 8-bit
        // text to UTF-8, a CR inside quotes dropped), and it may choose the
        // kind of entity before: GMime itself reads the field, in a header
        // block of its own.
        // The field is copied once, straight into the stream's own buffer.
        const std::string_view field =
            m_bytes.substr(block.contentTypeStart, block.contentTypeEnd - block.contentTypeStart);
        const std::string_view end = field.back() != '\n' ? "\n\n" : "\n";
        GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(field.size() + end.size()));
        g_byte_array_append(bytes, reinterpret_cast<const guint8*>(field.data()), static_cast<guint>(field.size()));
        g_byte_array_append(bytes, reinterpret_cast<const guint8*>(end.data()), static_cast<guint>(end.size()));
        const auto stream = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_byte_array(bytes));
        const auto parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
        return GObjectPtr<GMimeObject>::Take(g_mime_parser_construct_part(parser.get(), nullptr));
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
    size_t m_lineStart = 0;  // where the line being read lies in m_bytes, its line break included
    size_t m_lineEnd = 0;
    HeaderBlock m_block;
    bool m_inHeader = false;
    size_t m_parts = 1;     // the message's own entity
    size_t m_largestBlock = 0;
    size_t m_totalFields = 0;
    size_t m_addresses = 0;  // at least as many as the address fields hold
    size_t m_groupOpenings = 0;
    size_t m_largestParameters = 0;
    FieldDecoding m_decoding;        // of the field being read
    std::string m_decodedName;       // its name
    size_t m_largestWords = 0;
    size_t m_largestAddressWords = 0;
    size_t m_decodedWords = 0;
    size_t m_decodedWordsBefore = 0;  // before the field being read
    size_t m_decodedBytes = 0;        // of the field being decoded
    size_t m_mostUnended = 0;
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
    limits.maxParameters = limits.maxHeaderFields;
    read(kMaxTotalHeaderFieldsValue, limits.maxTotalHeaderFields);
    limits.maxAddressWords = limits.maxTotalHeaderFields;
    limits.maxDecodedWords = limits.maxTotalHeaderFields;
    read(kMaxPartsValue, limits.maxParts);
    read(kMaxGroupOpeningsValue, limits.maxGroupOpenings);
    return limits;
}

std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits)
{
    detail::EnsureGMime();
    return LimitScan(bytes, limits).Run();
}

MimeCounts CountMimeLimits(std::string_view bytes)
{
    detail::EnsureGMime();
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    const MimeLimits none{kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
    LimitScan scan(bytes, none);
    scan.Run();
    return scan.Counts();
}

}  // namespace Cdo
