/*
 * Decides whether a header value is written in a form that GMime and other readers may read
 * differently, returning a fixed reason string for the first such form found and null otherwise.
 * UnclearEncodingForm drops trailing line breaks, then runs a fixed order of checks on the trimmed
 * value. UnclearBoundaryForm splits a Content-Type value with SplitParameters, finds the boundary
 * parameter among the pieces, and passes a plain boundary's value to BoundaryValueForm.
 * UnfoldedBoundaryForm only checks whether a line opens with a boundary name and '='.
 */
#include "platform/cdo/HeaderForms.h"

#include <vector>

#include "platform/win32/CStringT.h"

namespace Cdo {
namespace {

// '.' is not listed, so a dotted word such as "x.y" still passes IsTokenChar.
constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";

// CR and LF count as blanks, so Trim also strips line breaks left at either end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A byte above 127 fails whether char is signed (it falls below ' ') or unsigned (it is not below
// 127).
bool IsTokenChar(char c) { return c > ' ' && c < 127 && kSpecials.find(c) == std::string_view::npos; }

// The reasons name the form each reader may read another way.
const char* const kEncodingFolded =
    "a part's Content-Transfer-Encoding field is folded, which readers read differently";
const char* const kEncodingEncodedWord =
    "a part's Content-Transfer-Encoding field is an encoded word, which readers read differently";
const char* const kEncodingQuoted =
    "a part's Content-Transfer-Encoding field is quoted, which readers read differently";
const char* const kEncodingComment =
    "a part's Content-Transfer-Encoding field holds a comment, which readers read differently";
const char* const kEncodingSemicolon =
    "a part's Content-Transfer-Encoding field holds a ';' as if it had parameters, which readers read differently";
const char* const kEncodingList =
    "a part's Content-Transfer-Encoding field names more than one encoding, which readers read differently";
const char* const kEncodingComma =
    "a part's Content-Transfer-Encoding field holds a stray ',', which readers read differently";
const char* const kEncodingBackslash =
    "a part's Content-Transfer-Encoding field holds a backslash, which readers read differently";
const char* const kEncodingControl =
    "a part's Content-Transfer-Encoding field holds a control character, which readers read differently";
const char* const kEncodingTwoWords =
    "a part's Content-Transfer-Encoding field holds two words, which readers read differently";
const char* const kEncodingEightBit =
    "a part's Content-Transfer-Encoding field holds a byte outside ASCII, which readers read differently";
const char* const kEncodingSpecial =
    "a part's Content-Transfer-Encoding field holds a character no encoding name has, which readers read differently";

const char* const kBoundaryComment =
    "a multipart part's Content-Type field holds a comment, which readers take into its boundary or not";
const char* const kBoundaryEscape =
    "a multipart part's Content-Type field holds a backslash escape, which readers undo or keep";
const char* const kBoundaryUnbalancedQuote =
    "a multipart part's Content-Type field holds a quote that is not closed or stands inside a value";
const char* const kBoundaryBlank =
    "a multipart part's boundary holds a blank but is not quoted, which readers cut or keep";
const char* const kBoundarySpecial =
    "a multipart part's boundary holds a character such as '=' but is not quoted, which readers cut there or not";
const char* const kBoundaryEndsInBlank =
    "a multipart part's quoted boundary ends in a blank, which readers drop or keep";
const char* const kBoundaryTwice = "a multipart part names its boundary more than once";
const char* const kUnfoldedBoundary = "a multipart part's boundary parameter stands on a line of its own, not folded "
                                      "into its Content-Type field";

// Where a Content-Type value's parameters lie: the value split at the
// semicolons outside quoted strings, or why it cannot be split alike by
// every reader.
const char* SplitParameters(std::string_view value, std::vector<std::string_view>& pieces)
{
    // A backslash returns before it could escape a quote, so flipping on each '"' tracks quoting
    // exactly.
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Any backslash ends the check, inside quotes or not.
        if (c == '\\')
            return kBoundaryEscape;
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            return kBoundaryComment;
        else if (!quoted && c == ';') {
            // The first piece is the media type itself, which is why UnclearBoundaryForm starts at
            // index 1.
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // An odd number of quotes in the whole value.
    if (quoted)
        return kBoundaryUnbalancedQuote;
    // For `multipart/mixed; boundary="a;b"` the pieces are "multipart/mixed" and `
    // boundary="a;b"`, since the quoted ';' does not split.
    pieces.push_back(value.substr(start));
    return nullptr;
}

const char* BoundaryValueForm(std::string_view value)
{
    if (!value.empty() && value.front() == '"') {
        // A closed quoted string with nothing after it (SplitParameters saw
        // the quotes balanced).
        const std::string_view inner = value.size() < 2 ? std::string_view() : value.substr(1, value.size() - 2);
        // `"a""b"` has balanced quotes but its inner part `a""b` holds a quote, so it is reported
        // here.
        if (value.size() < 2 || value.back() != '"' || inner.find('"') != std::string_view::npos)
            return kBoundaryUnbalancedQuote;
        // `"abc "` is reported; `"abc"` and `""` pass.
        return !inner.empty() && IsBlank(inner.back()) ? kBoundaryEndsInBlank : nullptr;
    }
    // Checks run in order for each byte, so `a=b` gives kBoundarySpecial and `a b` gives
    // kBoundaryBlank.
    for (char c : value) {
        if (IsBlank(c))
            return kBoundaryBlank;
        if (c == '"')
            return kBoundaryUnbalancedQuote;
        if (!IsTokenChar(c))
            return kBoundarySpecial;
    }
    return nullptr;
}

}  // namespace

const char* UnclearEncodingForm(std::string_view value)
{
    // Only trailing breaks are dropped, so a value ending in CRLF is not taken as folded, while
    // any break left inside is a fold.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.remove_suffix(1);
    if (value.find('\n') != std::string_view::npos)
        return kEncodingFolded;
    // The first check that matches decides, so `"=?x?="` is reported as an encoded word, not as
    // quoted.
    const std::string_view token = Trim(value);
    if (token.find("=?") != std::string_view::npos)
        return kEncodingEncodedWord;
    if (token.find('"') != std::string_view::npos)
        return kEncodingQuoted;
    if (token.find('(') != std::string_view::npos)
        return kEncodingComment;
    if (token.find(';') != std::string_view::npos)
        return kEncodingSemicolon;
    // "base64,7bit" has text on both sides of its comma and is a list; "base64," or ",base64" is a
    // stray comma, and trimming makes "base64, " the latter.
    if (const size_t comma = token.find(','); comma != std::string_view::npos)
        return comma > 0 && comma + 1 < token.size() ? kEncodingList : kEncodingComma;
    if (token.find('\\') != std::string_view::npos)
        return kEncodingBackslash;
    for (char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128)
            return kEncodingEightBit;
        // Tab is let through here so that a tab inside the token reaches the two-words check.
        if (byte < ' ' && c != '\t')
            return kEncodingControl;
        if (c == 127)
            return kEncodingControl;
        if (c == ' ' || c == '\t')
            return kEncodingTwoWords;
        // What is left here are specials not caught above, such as '/', '=', ')' or '@'.
        if (!IsTokenChar(c))
            return kEncodingSpecial;
    }
    return nullptr;
}

const char* UnclearBoundaryForm(std::string_view value)
{
    std::vector<std::string_view> pieces;
    if (const char* why = SplitParameters(value, pieces))
        return why;
    bool named = false;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string_view parameter = Trim(pieces[i]);
        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = Trim(parameter.substr(0, equals));
        // The name is compared without case on its first 8 characters; "boundaryx" passes here but
        // its suffix "x" is skipped below.
        if (name.size() < 8 || Platform::CompareNoCase<char>(name.substr(0, 8), "boundary") != 0)
            continue;
        // The first piece of an RFC 2231 value names it; the pieces after it continue it.
        const std::string_view suffix = name.substr(8);
        // Continuation pieces such as "boundary*1" are skipped, so they are not counted as a
        // second boundary.
        if (suffix != "" && suffix != "*" && suffix != "*0" && suffix != "*0*")
            continue;
        // `boundary=a; boundary*0=b` names it twice and is reported.
        if (named)
            return kBoundaryTwice;
        named = true;
        // Only the plain name has its value checked; the RFC 2231 forms count only toward naming
        // it twice.
        if (name.size() == 8)
            if (const char* why = BoundaryValueForm(Trim(parameter.substr(equals + 1))))
                return why;
    }
    return nullptr;
}

const char* UnfoldedBoundaryForm(std::string_view line)
{
    if (line.size() < 8 || Platform::CompareNoCase<char>(line.substr(0, 8), "boundary") != 0)
        return nullptr;
    // "boundary = x" and "Boundary=x" are reported; "boundaryx=y" finds 'x' and "boundary*=y"
    // finds '*' at the first non-blank, so both give null.
    const size_t equals = line.find_first_not_of(" \t", 8);
    return equals != std::string_view::npos && line[equals] == '=' ? kUnfoldedBoundary : nullptr;
}

}  // namespace Cdo
