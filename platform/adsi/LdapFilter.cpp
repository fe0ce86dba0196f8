/*
 * Parses the text form of a search filter into an LdapFilter tree by recursive descent, and
 * escapes bytes for use inside such a text. ParseLdapFilter adds the outer parentheses when they
 * are missing, then runs one Parser over the text. The Parser moves one position forward through
 * it, from filter to list, item, value and extensible match. Escapes are decoded into the values
 * as they are read. The first failure is written into the caller's error string with its offset,
 * and every level then returns null.
 */
#include "platform/adsi/LdapFilter.h"

#include "platform/win32/CStringT.h"

namespace Adsi {
namespace {

// Nesting deeper than this is no filter a caller of ours writes; the limit
// keeps a hostile text from exhausting the stack.
constexpr int kMaxDepth = 64;

// The characters of an attribute description: letters, digits, '-', '.' for numeric OIDs and ';'
// for options. ':' is not among them, so a description stops where an extensible match begins.
bool IsDescriptionChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ';';
}

// A byte as \xx, the escape every filter value may use.
void AppendEscaped(std::string& out, char c)
{
    // Lower-case hex, two digits per byte: '*' (0x2a) becomes "\2a" and byte 0xff becomes "\ff".
    static const char kHex[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(c);
    out += '\\';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

// One Parser per text. It holds a view of the text, so the text must outlive it, and it writes
// into the caller's error string.
class Parser {
public:
    Parser(std::string_view text, std::string& error) : m_text(text), m_error(error) {}

    // A valid filter followed by more text fails: "(a=b)(c=d)" stops at offset 5.
    std::optional<LdapFilter> ParseAll()
    {
        std::optional<LdapFilter> filter = ParseFilter(0);
        if (filter && m_pos != m_text.size())
            return Fail("text after the end of the filter");
        return filter;
    }

private:
    // Only the first message is kept, which is the innermost and most precise one. The return type
    // converts to any optional, so every parse step can write "return Fail(...)".
    std::nullopt_t Fail(const char* why)
    {
        if (m_error.empty())
            m_error = std::string(why) + " at offset " + std::to_string(m_pos);
        return std::nullopt;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' past the end, so the checks for '(' and ')' fail there without a separate bounds
    // check.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    // Depth grows by one per nested '(', so depths 0 to 64 are accepted, which is 65 levels.
    std::optional<LdapFilter> ParseFilter(int depth)
    {
        if (depth > kMaxDepth)
            return Fail("filter nested too deeply");
        if (Peek() != '(')
            return Fail("'(' expected");
        ++m_pos;
        std::optional<LdapFilter> filter;
        switch (Peek()) {
        case '&':
            filter = ParseList(LdapFilter::Kind::And, depth);
            break;
        case '|':
            filter = ParseList(LdapFilter::Kind::Or, depth);
            break;
        // A negation takes exactly one inner filter. A second one finds '(' where ')' is expected
        // and fails.
        case '!': {
            ++m_pos;
            std::optional<LdapFilter> inner = ParseFilter(depth + 1);
            if (!inner)
                return std::nullopt;
            filter.emplace();
            filter->kind = LdapFilter::Kind::Not;
            filter->children.push_back(std::move(*inner));
            break;
        }
        default:
            filter = ParseItem();
        }
        if (!filter)
            return std::nullopt;
        if (Peek() != ')')
            return Fail("')' expected");
        ++m_pos;
        return filter;
    }

    // Reads children for as long as a '(' follows. "(&)" gives an And with no children. The
    // closing ')' is left for ParseFilter.
    std::optional<LdapFilter> ParseList(LdapFilter::Kind kind, int depth)
    {
        ++m_pos;
        LdapFilter filter;
        filter.kind = kind;
        while (Peek() == '(') {
            std::optional<LdapFilter> child = ParseFilter(depth + 1);
            if (!child)
                return std::nullopt;
            filter.children.push_back(std::move(*child));
        }
        return filter;
    }

    // May return an empty name. The callers decide whether that is allowed.
    std::string ParseDescription()
    {
        const size_t start = m_pos;
        while (!AtEnd() && IsDescriptionChar(m_text[m_pos]))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }

    // The raw value up to the closing ')': decoded pieces split at each
    // unescaped '*'.
    std::optional<std::vector<std::string>> ParseValuePieces()
    {
        // Starts with one empty piece, and each unescaped '*' opens the next. So "a*b" gives
        // {"a","b"}, "*" gives {"",""} and an empty value gives {""}.
        std::vector<std::string> pieces(1);
        // Stops before ')' without taking it. If the text ends first, ParseFilter fails with "')'
        // expected".
        while (!AtEnd() && m_text[m_pos] != ')') {
            const char c = m_text[m_pos];
            if (c == '(')
                return Fail("unescaped '(' in a value");
            // A raw NUL byte is refused; a NUL in a value must be written as \00.
            if (c == '\0')
                return Fail("NUL in a value");
            if (c == '*') {
                pieces.emplace_back();
                ++m_pos;
                continue;
            }
            if (c == '\\') {
                // Both hex digits must lie inside the text, so "\4" at the end of a value fails
                // here.
                if (m_pos + 2 >= m_text.size())
                    return Fail("incomplete escape in a value");
                const int high = Platform::HexDigitValue(m_text[m_pos + 1]);
                const int low = Platform::HexDigitValue(m_text[m_pos + 2]);
                if (high < 0 || low < 0)
                    return Fail("'\\' not followed by two hex digits");
                // "\2a" gives 2*16+10 = 42, the byte '*'. It is added to the current piece and
                // opens no new one, so an escaped byte can never split a value.
                pieces.back() += static_cast<char>(high * 16 + low);
                m_pos += 3;
                continue;
            }
            pieces.back() += c;
            ++m_pos;
        }
        return pieces;
    }

    // For the assertions that take no wildcard: ordering, approximate and extensible. For these, a
    // '*' is an error.
    std::optional<std::string> ParseSingleValue()
    {
        std::optional<std::vector<std::string>> pieces = ParseValuePieces();
        if (!pieces)
            return std::nullopt;
        if (pieces->size() != 1)
            return Fail("unescaped '*' in a value");
        return std::move(pieces->front());
    }

    // A ':' right after the description, even an empty one, makes an extensible match. This is how
    // "(:rule:=x)" is read.
    std::optional<LdapFilter> ParseItem()
    {
        LdapFilter filter;
        filter.attribute = ParseDescription();
        if (Peek() == ':')
            return ParseExtensible(std::move(filter));
        if (filter.attribute.empty())
            return Fail("attribute name expected");
        const char op = Peek();
        // The two-character operators "~=", ">=" and "<=". A lone '~', '>' or '<' fails.
        if (op == '~' || op == '>' || op == '<') {
            ++m_pos;
            if (Peek() != '=')
                return Fail("'=' expected");
            ++m_pos;
            filter.kind = op == '~' ? LdapFilter::Kind::Approx
                          : op == '>' ? LdapFilter::Kind::GreaterOrEqual
                                      : LdapFilter::Kind::LessOrEqual;
            std::optional<std::string> value = ParseSingleValue();
            if (!value)
                return std::nullopt;
            filter.value = std::move(*value);
            return filter;
        }
        if (op != '=')
            return Fail("filter type expected");
        ++m_pos;
        std::optional<std::vector<std::string>> pieces = ParseValuePieces();
        if (!pieces)
            return std::nullopt;
        // One piece is an equality, including the empty value in "(cn=)".
        if (pieces->size() == 1) {
            filter.kind = LdapFilter::Kind::Equality;
            filter.value = std::move(pieces->front());
        } else if (pieces->size() == 2 && pieces->front().empty() && pieces->back().empty()) {
            filter.kind = LdapFilter::Kind::Present;
        } else {
            // "a*b*c" gives initial "a", any {"b"} and final "c". "*b*" gives empty initial and
            // final parts and any {"b"}. "a**b" fails below.
            filter.kind = LdapFilter::Kind::Substrings;
            filter.initial = std::move(pieces->front());
            filter.final = std::move(pieces->back());
            for (size_t i = 1; i + 1 < pieces->size(); ++i) {
                if ((*pieces)[i].empty())
                    return Fail("empty part between '*'s");
                filter.any.push_back(std::move((*pieces)[i]));
            }
        }
        return filter;
    }

    // attr [":dn"] [":" rule] ":=" value, or [":dn"] ":" rule ":=" value.
    std::optional<LdapFilter> ParseExtensible(LdapFilter filter)
    {
        // Takes the ":word" groups one by one until ":=". The attribute read before it may be
        // empty.
        filter.kind = LdapFilter::Kind::Extensible;
        while (Peek() == ':') {
            ++m_pos;
            if (Peek() == '=') {
                ++m_pos;
                if (filter.attribute.empty() && filter.matchingRule.empty())
                    return Fail("extensible match without attribute or rule");
                std::optional<std::string> value = ParseSingleValue();
                if (!value)
                    return std::nullopt;
                filter.value = std::move(*value);
                return filter;
            }
            const std::string word = ParseDescription();
            if (word.empty())
                return Fail("matching rule expected");
            // ":dn" may appear once and only before a rule. "cn:dn:rule:=x" is accepted, but
            // "cn:rule:dn:=x" fails.
            if (word == "dn" || word == "DN") {
                if (filter.dnAttributes || !filter.matchingRule.empty())
                    return Fail("misplaced ':dn'");
                filter.dnAttributes = true;
            } else {
                if (!filter.matchingRule.empty())
                    return Fail("second matching rule");
                filter.matchingRule = word;
            }
        }
        // Reached when a group is followed by anything but ':', such as "(cn:rule=x)".
        return Fail("':=' expected");
    }

    std::string_view m_text;
    std::string& m_error;
    size_t m_pos = 0;
};

}  // namespace

std::optional<LdapFilter> ParseLdapFilter(std::string_view text, std::string& error)
{
    // Cleared first, because Fail writes only into an empty string.
    error.clear();
    if (text.empty()) {
        error = "empty filter";
        return std::nullopt;
    }
    // Error offsets for wrapped text count the added '('. For "cn=x)", the extra ')' is reported
    // at offset 6, one more than in the caller's text.
    if (text.front() != '(') {
        const std::string wrapped = "(" + std::string(text) + ")";
        // The wrapped copy lives until ParseAll returns, and the Parser's view points into it.
        return Parser(wrapped, error).ParseAll();
    }
    return Parser(text, error).ParseAll();
}

// Every byte other than these five passes unchanged, non-ASCII bytes included. For example, "a*b"
// becomes "a\2ab".
std::string EscapeFilterValue(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0')
            AppendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

// Three characters per byte, so the reserve is exact. For example, the bytes 0x01 0xff become
// "\01\ff".
std::string EscapeFilterBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes)
        AppendEscaped(out, c);
    return out;
}

}  // namespace Adsi
