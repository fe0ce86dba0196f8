/*
 * Parses distinguished names into (type, value) parts after removing an optional ADsPath scheme
 * and server. RemovePrefix is static, and GetCommonName also uses it directly to get the bare
 * name. Parse clears earlier results first, so one parser can be reused.
 */
#include "rules/ad/CADDistingushedNameParser.h"

namespace AD {

namespace {

// Index of the first '/' not preceded by a backslash, or -1.
int FindUnescapedSlash(const CStringA& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '/' && (i == 0 || text[i - 1] != '\\'))
            return i;
    return -1;
}

}  // namespace

CADDistingushedNameParser::CADDistingushedNameParser() : m_separator(',') {}
CADDistingushedNameParser::~CADDistingushedNameParser() = default;

CStringA CADDistingushedNameParser::RemovePrefix(const CStringA& text)
{
    // Only the first '//' matters; text without one is returned unchanged.
    const int scheme = text.Find("//");
    if (scheme < 0)
        return text;
    CStringA rest = text.Mid(scheme + 2);
    const int slash = FindUnescapedSlash(rest);
    if (slash >= 0) {
        const CStringA segment = rest.Left(slash);
        if (segment.FindOneOf("=<") < 0)
            rest = rest.Mid(slash + 1);
    }
    return rest;
}

void CADDistingushedNameParser::Parse(const CStringA& text)
{
    m_parts.clear();
    const CStringA name = RemovePrefix(text);

    std::vector<CStringA> pieces;
    CStringA piece;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char c = name[i];
        // A separator right after a backslash stays in the piece as an escaped character.
        if (c == m_separator && (i == 0 || name[i - 1] != '\\')) {
            pieces.push_back(piece.Trim());
            piece.Empty();
        } else {
            piece += c;
        }
    }
    if (!piece.IsEmpty())
        pieces.push_back(piece);

    for (CStringA& each : pieces) {
        each.Trim();
        if (each.IsEmpty())
            continue;
        const int equals = each.Find('=');
        // A piece with no '=', or one starting with '=', is kept whole as a value with an empty
        // type rather than dropped.
        if (equals <= 0) {
            m_parts.emplace_back(CStringA(), each);
            continue;
        }
        // The split is at the first '=', so 'CN=a=b' yields type 'CN' and value 'a=b'.
        CStringA type = each.Left(equals);
        CStringA value = each.Mid(equals + 1);
        m_parts.emplace_back(type.Trim(), value.Trim());
    }
}

}  // namespace AD
