/*
 * Converts between text and values: colours as 0xRRGGBB integers, sizes with a percent flag or
 * stripped "px", and integers read either the way scanf's "%d" reads them or by the DOM's rules
 * for non-negative integer attributes. The functions keep no state; ReadInt is the shared reader
 * behind the rgb() parts and ScanInt.
 */
#include "htmleditor/html/HtmlValues.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QColor>

#include "base/StrFormat.h"

namespace Html::Values {

namespace {

// The text is taken by value, so the caller's string stays as it was; `removed` reports whether
// there was at least one occurrence.
CStringA RemoveAll(CStringA text, const char* what, bool& removed)
{
    removed = text.Replace(what, "") > 0;
    return text;
}

// A number as scanf's "%d" reads it (white space, a sign, decimal digits),
// moving `p` past it; nothing when there is none or it does not fit an int.
std::optional<int> ReadInt(const char*& p)
{
    // The scan runs on a copy so that `p` moves only when a number was read.
    const char* start = p;
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    // from_chars takes a '-' but no '+'.
    if (*start == '+' && std::isdigit(static_cast<unsigned char>(start[1])))
        ++start;
    int value = 0;
    // from_chars reports result_out_of_range for a value beyond int, so "99999999999" yields
    // nullopt instead of a wrapped number.
    const auto [end, error] = std::from_chars(start, start + std::strlen(start), value);
    if (error != std::errc())
        return std::nullopt;
    p = end;
    return value;
}

}  // namespace

int ParseHexColor(const CStringA& text)
{
    const char* p = text.GetString();
    // Any number of leading '#' is skipped.
    while (*p == '#')
        ++p;
    size_t digits = 0;
    // At most six digits are taken: "#abcdefgh" reads 0xABCDEF and "#12" reads 0x12.
    while (digits < 6 && std::isxdigit(static_cast<unsigned char>(p[digits])))
        ++digits;
    return digits ? static_cast<int>(std::strtol(std::string(p, digits).c_str(), nullptr, 16)) : -1;
}

int ParseStyleColor(const CStringA& text)
{
    // The lower-case copy serves both the "rgb" test and the hex fallback.
    CStringA lower(text);
    lower.MakeLower();
    // Text that starts with "rgb" but not with "rgb(" skips the loop and returns 0.
    if (lower.Left(3) == "rgb") {
        // Read as "rgb(%d,%d,%d)": the parts after the first one missing
        // stay 0.
        int parts[3] = {};
        const char* p = lower.GetString();
        if (std::strncmp(p, "rgb(", 4) == 0) {
            p += 4;
            for (size_t i = 0; i < std::size(parts); ++i) {
                // The comma must come right after the previous number; white space is allowed only
                // before a number, so "rgb(1, 2, 3)" reads fully but "rgb(1 ,2,3)" stops after 1.
                if (i > 0 && *p++ != ',')
                    break;
                const std::optional<int> value = ReadInt(p);
                if (!value)
                    break;
                parts[i] = *value;
            }
        }
        // Each part is cut to its low 8 bits (256 gives 0, -1 gives 255); "rgb(255,128,0)" gives
        // 0xFF8000.
        return (parts[0] & 0xFF) << 16 | (parts[1] & 0xFF) << 8 | (parts[2] & 0xFF);
    }
    return ParseHexColor(lower);
}

CStringA FormatColor(int color)
{
    // Six lower-case hex digits, zero-padded: 0xFF8000 gives "#ff8000" and 0x12 gives "#000012".
    return StrFormat("#%06x", color);
}

QString LegacyColor(const QString& attribute)
{
    const QString name = attribute.trimmed();
    // Text that cannot be a colour keyword comes back unchanged, including its original white
    // space.
    if (name.isEmpty() || !name.at(0).isLetter() || name.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return attribute;
    // QColor knows the named colours, and name() writes them as "#rrggbb", so "red" becomes
    // "#ff0000"; an unknown name keeps the attribute as it was.
    const QColor color = QColor::fromString(name);
    return color.isValid() ? color.name() : attribute;
}

CHtmlSize ParseSize(CStringA text, bool stripPx)
{
    CHtmlSize size;
    bool removed = false;
    // "50%" gives value "50" with percent set.
    size.value = RemoveAll(text, "%", removed);
    size.percent = removed;
    if (!removed && stripPx)
        size.value = RemoveAll(text, "px", removed);
    return size;
}

CStringA SizeText(const CHtmlSize& size)
{
    // atol reads only the leading number, so "", "0", "0px" and "abc" all produce empty text.
    if (std::atol(size.value.GetString()) == 0)
        return CStringA();
    return size.percent ? size.value + "%" : size.value;
}

std::optional<long long> NonNegativeInteger(const std::optional<QString>& attribute)
{
    if (!attribute)
        return std::nullopt;
    const QString& text = *attribute;
    qsizetype i = 0;
    // Only the DOM's ASCII white space is skipped.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    long long value = 0;
    const qsizetype start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), 0x7FFFFFFFLL + 1);
    // No digit after the optional '+' (including a '-' sign) means not a number.
    if (i == start)
        return std::nullopt;
    return value;
}

int ScanInt(const char* text, int fallback)
{
    // A null text gives the fallback without reading.
    return text ? ReadInt(text).value_or(fallback) : fallback;
}

}  // namespace Html::Values
