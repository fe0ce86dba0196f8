#include "platform/adsi/LdapDn.h"

#include <algorithm>
#include <utility>

#include "platform/win32/CStringT.h"

namespace Adsi {

std::string FoldAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Platform::FoldAsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::CompareNoCase(a, b) == 0;
}

namespace {

// Insignificant blanks of a value do not take part in comparisons; the
// separators are escaped again so that joined RDNs stay unambiguous.
std::string CompareForm(std::string_view value)
{
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = value.find_last_not_of(' ');
    std::string out;
    for (char c : FoldAscii(value.substr(first, last - first + 1))) {
        if (c == '\\' || c == ',' || c == '+' || c == '=')
            out += '\\';
        out += c;
    }
    return out;
}

struct Ava {
    std::string_view type;
    std::string value;  // decoded
};

// The string form of a name (RFC 4514), read the way the directory client
// library reads it, so that the embedded directory accepts and compares
// exactly the names a directory server is asked with, without loading that
// library: blanks (space, tab, CR, LF) around types, '=', ',' and '+' are
// insignificant, unescaped trailing blanks of a value too; a type is a name
// (options after ';' dropped) or a numeric OID; a value is "#" and hex pairs
// or a string where '"', ';', '<' and '>' must be escaped and '\' escapes a
// special character or gives a byte as two hex digits.
class DnReader {
public:
    explicit DnReader(std::string_view text) : m_text(text) {}

    // The RDNs, each its AVAs; false when the text is no name.
    bool Read(std::vector<std::vector<Ava>>& rdns)
    {
        std::vector<Ava> rdn;
        for (;;) {
            Ava ava;
            if (!ReadType(ava.type) || !ReadValue(ava.value))
                return false;
            rdn.push_back(std::move(ava));
            if (AtEnd()) {
                rdns.push_back(std::move(rdn));
                return true;
            }
            if (m_text[m_at++] == ',')
                rdns.push_back(std::exchange(rdn, {}));
        }
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // Two hex digits at `at`, as a byte; -1 when there are none.
    int HexPair(size_t at) const
    {
        if (at + 1 >= m_text.size())
            return -1;
        const int high = Platform::HexDigitValue(m_text[at]), low = Platform::HexDigitValue(m_text[at + 1]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    }
    static bool EndsValue(char c) { return c == ',' || c == '+'; }

    bool AtEnd() const { return m_at >= m_text.size(); }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    bool ReadType(std::string_view& type)
    {
        SkipBlanks();
        if (AtEnd())
            return false;
        const size_t start = m_at;
        if (IsDigit(m_text[m_at])) {
            // number *( "." number )
            for (;;) {
                while (!AtEnd() && IsDigit(m_text[m_at]))
                    ++m_at;
                if (AtEnd() || m_text[m_at] != '.')
                    break;
                if (m_at + 1 >= m_text.size() || !IsDigit(m_text[m_at + 1]))
                    return false;
                ++m_at;
            }
            type = m_text.substr(start, m_at - start);
        } else if (IsAlpha(m_text[m_at])) {
            const auto isNameChar = [](char c) { return IsAlpha(c) || IsDigit(c) || c == '-'; };
            while (!AtEnd() && isNameChar(m_text[m_at]))
                ++m_at;
            type = m_text.substr(start, m_at - start);
            while (!AtEnd() && (isNameChar(m_text[m_at]) || m_text[m_at] == ';'))
                ++m_at;
        } else {
            return false;
        }
        SkipBlanks();
        if (AtEnd() || m_text[m_at] != '=')
            return false;
        ++m_at;
        return true;
    }

    bool ReadValue(std::string& value)
    {
        SkipBlanks();
        if (AtEnd())
            return true;
        if (m_text[m_at] == '#')
            return ReadHexValue(value);
        if (m_text[m_at] == '"')
            return false;
        return ReadStringValue(value);
    }

    // "#" and hex pairs (the value's BER bytes). Anything after a blank up to
    // the next separator is ignored.
    bool ReadHexValue(std::string& value)
    {
        ++m_at;
        if (AtEnd())
            return false;
        while (!AtEnd() && !EndsValue(m_text[m_at])) {
            if (IsBlank(m_text[m_at])) {
                while (!AtEnd() && !EndsValue(m_text[m_at]))
                    ++m_at;
                break;
            }
            const int byte = HexPair(m_at);
            if (byte < 0)
                return false;
            value += static_cast<char>(byte);
            m_at += 2;
        }
        return true;
    }

    bool ReadStringValue(std::string& value)
    {
        const size_t start = m_at;
        for (; !AtEnd(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '\\') {
                ++m_at;
                if (AtEnd())
                    return false;
                const char next = m_text[m_at];
                if (IsBlank(next) || std::string_view("\\,;+\"<>#=").find(next) != std::string_view::npos) {
                    value += next;
                    continue;
                }
                const int byte = HexPair(m_at);
                if (byte < 0)
                    return false;
                value += static_cast<char>(byte);
                ++m_at;
                continue;
            }
            if (EndsValue(c))
                break;
            if (c == '"' || c == ';' || c == '<' || c == '>')
                return false;
            value += c;
        }
        // Unescaped trailing blanks go; the scan looks at the text, so a
        // blank right after a backslash stays (whatever that backslash is).
        size_t end = m_at;
        size_t trimmed = 0;
        while (end > start + 1 && IsBlank(m_text[end - 1]) && m_text[end - 2] != '\\') {
            --end;
            ++trimmed;
        }
        value.resize(value.size() - trimmed);
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

}  // namespace

std::optional<LdapDn> LdapDn::Parse(std::string_view text)
{
    LdapDn dn;
    if (text.empty())
        return dn;
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::vector<Ava>> rdns;
    if (!DnReader(text).Read(rdns))
        return std::nullopt;
    for (size_t r = 0; r < rdns.size(); ++r) {
        std::vector<std::string> avas;
        for (size_t a = 0; a < rdns[r].size(); ++a) {
            const Ava& ava = rdns[r][a];
            if (r == 0 && a == 0)
                dn.m_firstValue = ava.value;
            if (EqualsNoCase(ava.type, "dc")) {
                if (!dn.m_domain.empty())
                    dn.m_domain += '.';
                dn.m_domain += ava.value;
            }
            avas.push_back(FoldAscii(ava.type) + "=" + CompareForm(ava.value));
        }
        std::sort(avas.begin(), avas.end());
        std::string rdn;
        for (const std::string& ava : avas) {
            if (!rdn.empty())
                rdn += '+';
            rdn += ava;
        }
        dn.m_rdns.push_back(std::move(rdn));
    }
    return dn;
}

bool LdapDn::IsWithin(const LdapDn& base) const
{
    if (base.m_rdns.size() > m_rdns.size())
        return false;
    return std::equal(base.m_rdns.begin(), base.m_rdns.end(), m_rdns.end() - base.m_rdns.size());
}

bool LdapDn::IsChildOf(const LdapDn& base) const
{
    return m_rdns.size() == base.m_rdns.size() + 1 && IsWithin(base);
}

std::string LdapDn::Key() const
{
    std::string key;
    for (const std::string& rdn : m_rdns) {
        if (!key.empty())
            key += ',';
        key += rdn;
    }
    return key;
}

}  // namespace Adsi
