#include "platform/cdo/HeaderValueCounts.h"

#include "platform/win32/CStringT.h"

namespace Cdo {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::CompareNoCase<char>(a, b) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
            // two at every "=?": GMime ends the word before it there, and
            // where the encoded word it opens fails (an empty charset and
            // text glued to the next, "==??q??=?"), reads what follows it as
            // a word of its own.
            const Class type = blank ? Class::Blank : IsAtomByte(c) ? Class::Atom : Class::Other;
            m_words += (type == Class::Atom && m_class != Class::Atom) + (type == Class::Other) + 2 * opening;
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
                // Its "=" may open the next at once ("?=?"), as GMime's
                // reading of glued words ("==??q??=?") has it.
                m_state = State::Outside;
                m_inWord = false;
                m_afterEquals = true;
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

// GMime's parameter list costs it far more than the bytes it is read
// from, and so does every word between blanks of it, which GMime decodes
// one by one: the separators and the words are counted, quotes and
// comments not trusted to hide any.
size_t CountParameters(std::string_view value)
{
    size_t parameters = 0;
    bool afterBlank = true;
    for (const char c : value) {
        const bool blank = IsBlank(c);
        parameters += (!blank && afterBlank) + (c == ';');
        afterBlank = blank;
    }
    return parameters;
}

// GMime makes an address of every group, group opening and angle address
// as of every word between blanks: each of these, separators, quotes and
// comments is counted as an address, and the field itself as one.
void CountAddresses(std::string_view value, FieldValueCounts& counts)
{
    counts.addresses = 1;
    bool afterBlank = true;
    for (const char c : value) {
        const bool blank = IsBlank(c);
        counts.addresses += !blank && afterBlank;
        afterBlank = blank;
        switch (c) {
        case ':':
            ++counts.groupOpenings;
            [[fallthrough]];
        case ',':
        case ';':
        case '<':
        case '>':
        case '(':
        case '"':
            ++counts.addresses;
            break;
        default:
            break;
        }
    }
}

}  // namespace

FieldKind KindOfField(std::string_view name)
{
    constexpr std::string_view kResent = "resent-";
    std::string_view addressName = name;
    if (addressName.size() > kResent.size() && EqualsNoCase(addressName.substr(0, kResent.size()), kResent))
        addressName.remove_prefix(kResent.size());
    for (const char* field : {"from", "sender", "reply-to", "to", "cc", "bcc"})
        if (EqualsNoCase(addressName, field))
            return FieldKind::Addresses;
    if (EqualsNoCase(name, "content-type") || EqualsNoCase(name, "content-disposition"))
        return FieldKind::Structured;
    constexpr std::string_view kContent = "content-";
    if (name.size() >= kContent.size() && EqualsNoCase(name.substr(0, kContent.size()), kContent))
        return FieldKind::Text;
    for (const char* field : {"subject", "date", "message-id"})
        if (EqualsNoCase(name, field))
            return FieldKind::Text;
    return FieldKind::Other;
}

FieldValueCounts CountFieldValue(FieldKind kind, std::string_view rawValue)
{
    FieldValueCounts counts;
    if (kind == FieldKind::Other)
        return counts;
    FieldDecoding decoding;
    decoding.Start(kind == FieldKind::Addresses    ? FieldDecoding::Kind::Addresses
                   : kind == FieldKind::Structured ? FieldDecoding::Kind::Structured
                                                   : FieldDecoding::Kind::Text);
    decoding.Read(rawValue);
    decoding.End();
    counts.words = decoding.words();
    counts.unended = decoding.unended();
    if (kind == FieldKind::Addresses)
        CountAddresses(rawValue, counts);
    if (kind == FieldKind::Structured)
        counts.parameters = CountParameters(rawValue);
    return counts;
}

}  // namespace Cdo
