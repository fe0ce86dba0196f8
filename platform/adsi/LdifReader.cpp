/*
 * ReadLdif turns LDIF text into records in two stages. Unfold first joins folded physical lines
 * into logical lines, drops comments and keeps blank lines as record ends, remembering where each
 * logical line began. Read then splits the lines into blank-separated groups, accepting one
 * leading "version: 1". ReadRecord parses each group with ReadField: the dn line first, then
 * attribute lines. The first fault writes "line N: reason" into the caller's error string and
 * makes the whole result null.
 */
#include "platform/adsi/LdifReader.h"

#include "platform/adsi/LdapDn.h"

namespace Adsi {
namespace {

struct LogicalLine {
    std::string text;
    size_t number;  // physical line where it begins
};

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Each group of four characters gives three bytes. '=' is accepted only at positions 2 and 3 of
// the last group, and each one drops one output byte. For example, "QQ==" gives v = {16,16,0,0},
// bits 0x410000 and padding 2, so the single byte 0x41. Empty text gives an empty string.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt;  // data after '='
            v[k] = Base64Value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const uint32_t bits = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                              (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out += static_cast<char>((bits >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

// The name must start with a letter or digit. ';' is allowed so that option-carrying names such as
// "cn;binary" pass here; ReadRecord cuts them.
bool IsValidDescription(std::string_view name)
{
    if (name.empty())
        return false;
    const char first = name.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9')))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ';'))
            return false;
    return true;
}

class Reader {
public:
    explicit Reader(std::string& error) : m_error(error) {}

    std::optional<std::vector<LdifRecord>> Read(std::string_view text)
    {
        if (!Unfold(text))
            return std::nullopt;
        std::vector<LdifRecord> records;
        size_t i = 0;
        bool first = true;
        while (i < m_lines.size()) {
            if (m_lines[i].text.empty()) {
                ++i;
                continue;
            }
            // A version line is recognised only before the first record, because any non-blank
            // line clears `first`. Spaces after the colon are trimmed, so "version:  1" passes.
            if (first && m_lines[i].text.rfind("version:", 0) == 0) {
                std::string value = m_lines[i].text.substr(8);
                value.erase(0, value.find_first_not_of(' '));
                if (value != "1")
                    return Fail(m_lines[i].number, "unsupported LDIF version");
                ++i;
                first = false;
                continue;
            }
            first = false;
            // A record runs up to the next blank logical line or to the end of the text.
            size_t end = i;
            while (end < m_lines.size() && !m_lines[end].text.empty())
                ++end;
            std::optional<LdifRecord> record = ReadRecord(i, end);
            if (!record)
                return std::nullopt;
            records.push_back(std::move(*record));
            i = end;
        }
        return records;
    }

private:
    // Fail returns nullopt_t, so callers can return its result as any optional type.
    std::nullopt_t Fail(size_t line, const std::string& why)
    {
        m_error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    }

    // Joins folded lines and drops comments; blank lines stay as record ends.
    bool Unfold(std::string_view text)
    {
        size_t number = 0;
        bool inComment = false;
        size_t pos = 0;
        // The loop runs while pos <= size so that a final line without '\n' is still read. For
        // "a\n", the second turn finds an empty last piece and stops at the break below.
        while (pos <= text.size()) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string_view::npos)
                eol = text.size();
            std::string_view line = text.substr(pos, eol - pos);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ++number;
            const bool last = eol == text.size();
            pos = eol + 1;
            if (last && line.empty())
                break;
            if (line.find('\0') != std::string_view::npos) {
                Fail(number, "NUL byte in the text");
                return false;
            }
            // A continuation line of a comment is dropped with the comment. A continuation at the
            // start or right after a blank line has nothing to join. Otherwise the one leading
            // space is removed and the rest is appended.
            if (!line.empty() && line.front() == ' ') {
                if (inComment)
                    continue;
                if (m_lines.empty() || m_lines.back().text.empty()) {
                    Fail(number, "continuation line without a line to continue");
                    return false;
                }
                m_lines.back().text.append(line.substr(1));
                continue;
            }
            // Every non-continuation line sets or clears the comment state, so a comment's folding
            // ends at the next ordinary line.
            inComment = !line.empty() && line.front() == '#';
            if (inComment)
                continue;
            m_lines.push_back({std::string(line), number});
        }
        return true;
    }

    struct Field {
        std::string name;
        std::string value;
    };

    std::optional<Field> ReadField(const LogicalLine& line)
    {
        // Only the first colon separates the name, so values may contain colons.
        const size_t colon = line.text.find(':');
        if (colon == std::string::npos)
            return Fail(line.number, "missing ':' after the attribute name");
        Field field;
        field.name = line.text.substr(0, colon);
        if (!IsValidDescription(field.name))
            return Fail(line.number, "invalid attribute name '" + field.name + "'");
        std::string_view rest = std::string_view(line.text).substr(colon + 1);
        if (!rest.empty() && rest.front() == '<')
            return Fail(line.number, "URL values are not accepted");
        // A second colon marks base64. Spaces after the marker are skipped, but trailing spaces
        // stay in plain values.
        const bool base64 = !rest.empty() && rest.front() == ':';
        if (base64)
            rest.remove_prefix(1);
        const size_t start = rest.find_first_not_of(' ');
        rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
        if (base64) {
            std::optional<std::string> decoded = DecodeBase64(rest);
            if (!decoded)
                return Fail(line.number, "invalid base64 value of '" + field.name + "'");
            field.value = std::move(*decoded);
        } else {
            field.value.assign(rest);
        }
        return field;
    }

    std::optional<LdifRecord> ReadRecord(size_t begin, size_t end)
    {
        LdifRecord record;
        record.line = m_lines[begin].number;
        std::optional<Field> dn = ReadField(m_lines[begin]);
        if (!dn)
            return std::nullopt;
        // The dn may itself be base64 ("dn::"), because ReadField has already decoded it.
        if (!EqualsNoCase(dn->name, "dn"))
            return Fail(record.line, "record does not begin with 'dn:'");
        if (!LdapDn::Parse(dn->value))
            return Fail(record.line, "invalid distinguished name '" + dn->value + "'");
        record.entry.dn = std::move(dn->value);
        for (size_t i = begin + 1; i < end; ++i) {
            std::optional<Field> field = ReadField(m_lines[i]);
            if (!field)
                return std::nullopt;
            // A "changetype: add" line is skipped wherever it appears in the record; any other
            // changetype refuses the whole text.
            if (EqualsNoCase(field->name, "control"))
                return Fail(m_lines[i].number, "controls are not accepted");
            if (EqualsNoCase(field->name, "changetype")) {
                if (!EqualsNoCase(field->value, "add"))
                    return Fail(m_lines[i].number, "change records are not accepted");
                continue;
            }
            // Options are cut at the first ';', so values of "userCertificate;binary" join those
            // of "userCertificate".
            Add(record.entry, field->name.substr(0, field->name.find(';')), std::move(field->value));
        }
        return record;
    }

    // The search is linear and case-insensitive, so the first spelling of a name is the one kept.
    static void Add(DirectoryEntry& entry, const std::string& name, std::string value)
    {
        for (DirectoryAttribute& attribute : entry.attributes)
            if (EqualsNoCase(attribute.name, name)) {
                attribute.values.push_back(std::move(value));
                return;
            }
        entry.attributes.push_back({name, {std::move(value)}});
    }

    // This refers to the caller's string, which ReadLdif clears before each read; a Reader lives
    // for one call only.
    std::string& m_error;
    // Unfold fills this; entries with empty text stand for the blank lines that end records.
    std::vector<LogicalLine> m_lines;
};

}  // namespace

std::optional<std::vector<LdifRecord>> ReadLdif(std::string_view text, std::string& error)
{
    error.clear();
    return Reader(error).Read(text);
}

}  // namespace Adsi
