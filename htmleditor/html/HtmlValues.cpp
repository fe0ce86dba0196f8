#include "htmleditor/html/HtmlValues.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QColor>

#include "base/StrFormat.h"

namespace Html::Values {

namespace {

CStringA RemoveAll(CStringA text, const char* what, bool& removed)
{
    removed = text.Replace(what, "") > 0;
    return text;
}

}  // namespace

int ParseHexColor(const CStringA& text)
{
    const char* p = text.GetString();
    while (*p == '#')
        ++p;
    size_t digits = 0;
    while (digits < 6 && std::isxdigit(static_cast<unsigned char>(p[digits])))
        ++digits;
    return digits ? static_cast<int>(std::strtol(std::string(p, digits).c_str(), nullptr, 16)) : -1;
}

int ParseStyleColor(const CStringA& text)
{
    CStringA lower(text);
    lower.MakeLower();
    if (lower.Left(3) == "rgb") {
        int red = 0, green = 0, blue = 0;
        std::sscanf(lower.GetString(), "rgb(%d,%d,%d)", &red, &green, &blue);
        return (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
    }
    return ParseHexColor(lower);
}

CStringA FormatColor(int color)
{
    return StrFormat("#%06x", color);
}

QString LegacyColor(const QString& attribute)
{
    const QString name = attribute.trimmed();
    if (name.isEmpty() || !name.at(0).isLetter() || name.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return attribute;
    const QColor color = QColor::fromString(name);
    return color.isValid() ? color.name() : attribute;
}

CHtmlSize ParseSize(CStringA text, bool stripPx)
{
    CHtmlSize size;
    bool removed = false;
    size.value = RemoveAll(text, "%", removed);
    size.percent = removed;
    if (!removed && stripPx)
        size.value = RemoveAll(text, "px", removed);
    return size;
}

CStringA SizeText(const CHtmlSize& size)
{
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
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    long long value = 0;
    const qsizetype start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), 0x7FFFFFFFLL + 1);
    if (i == start)
        return std::nullopt;
    return value;
}

int ScanInt(const char* text, int fallback)
{
    int value = 0;
    return text && std::sscanf(text, "%d", &value) == 1 ? value : fallback;
}

}  // namespace Html::Values
