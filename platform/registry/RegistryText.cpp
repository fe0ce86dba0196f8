/*
 * Converts between a RegistryTree and REGEDIT4 text. Parsing feeds lines from LineReader to
 * Parser. Parser requires the header as the first line that is neither blank nor a ';' comment.
 * After that, each '[' line selects (and creates) the current key, and every other line is a value
 * of that key. ParseHexBytes may pull further lines from the same reader for '\' continuations.
 * The first failure stops parsing with a message naming the line. Writing emits the header and
 * then sections of keys. Each value is written in the quoted, dword, hex or hex(type) form that
 * reads back to the same bytes.
 */
#include "platform/registry/RegistryText.h"

#include <cstdio>

#include "platform/registry/Registry.h"
#include "platform/win32/CStringT.h"

namespace Platform {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr size_t kHexLineWidth = 76;

// Strips spaces and tabs from both ends but carriage returns only from the end, so CRLF files read
// the same as LF ones.
std::string_view TrimSpace(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads one text line after another, joining hex lines continued with '\'.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    // Yields the text up to the next '\n', without it. A last line with no '\n' is yielded too,
    // while text ending in '\n' gives no empty line after it, because m_pos then equals the size.
    bool Next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        const size_t end = m_text.find('\n', m_pos);
        const size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_pos, stop - m_pos);
        m_pos = stop + 1;
        ++m_lineNumber;
        return true;
    }
    int LineNumber() const { return m_lineNumber; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    int m_lineNumber = 0;
};

class Parser {
public:
    Parser(std::string_view text, const std::vector<RegistryTextRoot>& roots, RegistryTree& tree)
        : m_lines(text), m_roots(roots), m_tree(tree)
    {
    }

    bool Run(std::string& error)
    {
        std::string_view line;
        bool headerSeen = false;
        while (m_lines.Next(line)) {
            line = TrimSpace(line);
            // A UTF-8 byte order mark is removed only on the first line, and only while the header
            // is still awaited.
            if (!headerSeen && m_lines.LineNumber() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            if (line.empty() || line.front() == ';')
                continue;
            bool ok;
            if (!headerSeen) {
                // The header is compared exactly, case included, after trimming. headerSeen is set
                // even on a mismatch, but the mismatch returns at once.
                ok = line == kHeader;
                if (!ok)
                    m_error = "the file does not start with \"REGEDIT4\"";
                headerSeen = true;
            } else if (line.front() == '[') {
                ok = ParseSection(line);
            } else {
                ok = ParseValue(line);
            }
            if (!ok) {
                error = "line " + std::to_string(m_lines.LineNumber()) + ": " + m_error;
                return false;
            }
        }
        // A file without any line (or only blank ones) is an empty registry.
        return true;
    }

private:
    bool Fail(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

    // Maps "[Root\a\b]" to the root's hive path joined with "a\b". With a root whose path is
    // "Software\Classes", the section becomes "Software\Classes\a\b"; a root with an empty path
    // gives just "a\b". Root names match case-insensitively, and when several roots match, the
    // last one in m_roots wins.
    bool ParseSection(std::string_view line)
    {
        if (line.size() < 2 || line.back() != ']')
            return Fail("a key line must end with ']'");
        std::string_view name = line.substr(1, line.size() - 2);
        if (!name.empty() && name.front() == '-')
            return Fail("a key deletion has no place in a stored registry");
        const size_t slash = name.find('\\');
        const std::string_view rootName = name.substr(0, slash);
        const RegistryTextRoot* root = nullptr;
        for (const RegistryTextRoot& candidate : m_roots)
            if (RegistryNamesEqual(candidate.name, rootName))
                root = &candidate;
        if (!root)
            return Fail("unknown root key \"" + std::string(rootName) + "\"");
        std::string path(root->path);
        if (slash != std::string_view::npos) {
            const std::string_view rest = name.substr(slash + 1);
            // Empty names ("a\\b", a trailing '\') make no key.
            if (rest.empty() || rest.front() == '\\' || rest.back() == '\\' ||
                rest.find("\\\\") != std::string_view::npos)
                return Fail("empty key name in \"" + std::string(name) + "\"");
            // Checks the length of each '\'-separated name. For "ab\cde" the ends are 2 and then 6
            // (npos clipped to the size), the lengths are 2 and 3, and start reaching 7 ends the
            // loop.
            for (size_t start = 0; start <= rest.size();) {
                const size_t end = std::min(rest.find('\\', start), rest.size());
                if (end - start > KV_REG_MAX_KEY_NAME)
                    return Fail("key name longer than 255 characters");
                start = end + 1;
            }
            path = path.empty() ? std::string(rest) : path + '\\' + std::string(rest);
        }
        // CreateKey returns an existing key for a repeated section, so the values of two sections
        // naming one key land in that key.
        m_key = &m_tree.CreateKey(path);
        return true;
    }

    // A quoted text starting at `s[0] == '"'`; advances `s` past it.
    bool ParseQuoted(std::string_view& s, std::string& out)
    {
        out.clear();
        for (size_t i = 1; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') {
                s.remove_prefix(i + 1);
                return true;
            }
            if (c == '\\') {
                if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                    return Fail("a '\\' in quotes must be followed by '\\' or '\"'");
                out.push_back(s[++i]);
            } else {
                out.push_back(c);
            }
        }
        return Fail("missing closing '\"'");
    }

    // Continued lines are joined before any byte is read: each trailing '\' is removed and the
    // next trimmed line is appended. Because they come from the same LineReader, an error reports
    // the number of the last line joined.
    bool ParseHexBytes(std::string_view s, std::string& out)
    {
        std::string text(s);
        // Continued lines: a trailing '\' joins the next line.
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
            std::string_view next;
            if (!m_lines.Next(next))
                return Fail("hex data continued past the end of the file");
            text += TrimSpace(next);
        }
        out.clear();
        size_t i = 0;
        auto skipSpace = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
        };
        skipSpace();
        while (i < text.size()) {
            // The count is checked before a digit is added: a long run of
            // digits must not overflow the value first.
            int value = 0, digits = 0;
            // For "0a, ff,7" the result is bytes 0x0a, 0xff and 0x07. "1ff" fails at its third
            // digit, and empty text yields no bytes.
            for (int d; i < text.size() && (d = HexDigitValue(text[i])) >= 0; ++i, ++digits) {
                if (digits == 2)
                    return Fail("hex data must be bytes of one or two hex digits separated by ','");
                value = value * 16 + d;
            }
            if (digits < 1)
                return Fail("hex data must be bytes of one or two hex digits separated by ','");
            out.push_back(static_cast<char>(value));
            skipSpace();
            if (i == text.size())
                break;
            if (text[i] != ',')
                return Fail("hex data must be bytes of one or two hex digits separated by ','");
            ++i;
            skipSpace();
            if (i == text.size())
                break;  // a trailing ',' as some writers leave it
        }
        return true;
    }

    bool ParseValue(std::string_view line)
    {
        if (!m_key)
            return Fail("a value before the first key");
        std::string name;
        // '@' names the default value, which is stored with an empty name.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            if (!ParseQuoted(line, name))
                return false;
            if (name.size() > KV_REG_MAX_VALUE_NAME)
                return Fail("value name too long");
        } else {
            return Fail("expected a key in '[...]' or a value \"name\"=...");
        }
        line = TrimSpace(line);
        if (line.empty() || line.front() != '=')
            return Fail("expected '=' after the value name");
        line = TrimSpace(line.substr(1));

        DWORD type;
        std::string data;
        if (!line.empty() && line.front() == '"') {
            if (!ParseQuoted(line, data))
                return false;
            if (!TrimSpace(line).empty())
                return Fail("text after the closing '\"'");
            type = REG_SZ;
            // A quoted string is stored with one terminating NUL added, the form IsPlainString
            // expects on writing: "ab" becomes the bytes a, b, 0.
            data.push_back('\0');
        } else if (line.substr(0, 6) == "dword:") {
            line.remove_prefix(6);
            uint32_t value = 0;
            // One to eight digits keeps the value within 32 bits. It is stored low byte first, so
            // dword:000004e2 gives bytes e2,04,00,00.
            if (line.empty() || line.size() > 8)
                return Fail("a dword needs one to eight hex digits");
            for (char c : line) {
                const int d = HexDigitValue(c);
                if (d < 0)
                    return Fail("a dword needs one to eight hex digits");
                value = value * 16 + static_cast<uint32_t>(d);
            }
            type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        } else if (line.substr(0, 4) == "hex:" || line.substr(0, 4) == "hex(") {
            type = REG_BINARY;
            // Drops "hex", so `line` starts at ':' or '('. A type is one to eight hex digits,
            // which makes close 2 to 9. For "(2):25,00", close is 2 and the type is 2, and `line`
            // is left at ":25,00", whose ':' substr(1) skips.
            line.remove_prefix(3);
            if (line.front() == '(') {
                const size_t close = line.find("):");
                if (close == std::string_view::npos || close < 2 || close > 9)
                    return Fail("a typed hex value is written hex(type):...");
                type = 0;
                for (char c : line.substr(1, close - 1)) {
                    const int d = HexDigitValue(c);
                    if (d < 0)
                        return Fail("a typed hex value is written hex(type):...");
                    type = type * 16 + static_cast<DWORD>(d);
                }
                line.remove_prefix(close + 1);
            }
            if (!ParseHexBytes(line.substr(1), data))
                return false;
        } else if (line == "-") {
            return Fail("a value deletion has no place in a stored registry");
        } else {
            return Fail("unknown value data");
        }
        // A value already present under the same name, compared case-insensitively, is
        // overwritten, so a later line for a name replaces an earlier one.
        RegistryTree::SetValue(*m_key, name, type, data);
        return true;
    }

    LineReader m_lines;
    const std::vector<RegistryTextRoot>& m_roots;
    RegistryTree& m_tree;
    RegistryKeyData* m_key = nullptr;
    std::string m_error;
};

// Escapes only '\' and '"', the inverse of what ParseQuoted accepts.
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A string that reads back the same from "...": one terminator at the end and
// no control characters (a line break would end the line).
bool IsPlainString(std::string_view data)
{
    if (data.empty() || data.back() != '\0')
        return false;
    data.remove_suffix(1);
    // Bytes from 0x80 up pass, so ANSI text keeps the quoted form; an embedded NUL fails here and
    // sends the string to the hex form.
    for (unsigned char c : data)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Writes each byte as two lowercase hex digits with ',' between them. Once a line reaches
// kHexLineWidth after a ',', it ends with '\' and goes on indented by two spaces. A break only
// comes before another byte, and empty data gives just the prefix.
void AppendHex(std::string& out, std::string_view prefix, std::string_view data)
{
    std::string line(prefix);
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
        line += byte;
        if (i + 1 < data.size()) {
            line += ',';
            if (line.size() >= kHexLineWidth) {
                out += line;
                out += "\\\n";
                line = "  ";
            }
        }
    }
    out += line;
    out += '\n';
}

// REG_SZ that fails IsPlainString and REG_DWORD not of four bytes fall through to the hex(type)
// form, keeping every byte.
void AppendValue(std::string& out, const RegistryValue& value)
{
    const std::string name = value.name.empty() ? std::string("@") : Quote(value.name);
    if (value.type == REG_SZ && IsPlainString(value.data)) {
        // Written without its terminator, which ParseValue adds back.
        out += name + "=" + Quote(std::string_view(value.data).substr(0, value.data.size() - 1)) + "\n";
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t number = 0;
        // Bytes are read low byte first, as ParseValue stores them, and printed as eight digits.
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
        char text[16];
        std::snprintf(text, sizeof text, "%08x", number);
        out += name + "=dword:" + text + "\n";
    } else if (value.type == REG_BINARY) {
        AppendHex(out, name + "=hex:", value.data);
    } else {
        char type[16];
        // The type goes out in hex, for example hex(2) for type 2, which ParseValue reads back as
        // hex digits.
        std::snprintf(type, sizeof type, "%x", value.type);
        AppendHex(out, name + "=hex(" + type + "):", value.data);
    }
}

}  // namespace

bool ParseRegistryText(std::string_view text, const std::vector<RegistryTextRoot>& roots, RegistryTree& tree,
                       std::string& error)
{
    return Parser(text, roots, tree).Run(error);
}

// Sections follow the order of tree.Keys(). The root appears, as "[rootName]" with no '\', only
// when it has values. Every other key gets a section even without values, so empty keys survive a
// round trip.
std::string WriteRegistryText(const RegistryTree& tree, std::string_view rootName)
{
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [sortKey, key] : tree.Keys()) {
        if (key.path.empty() && key.values.empty())
            continue;
        out += "\n[" + std::string(rootName) + (key.path.empty() ? "" : "\\") + key.path + "]\n";
        for (const RegistryValue& value : key.values)
            AppendValue(out, value);
    }
    return out;
}

}  // namespace Platform
