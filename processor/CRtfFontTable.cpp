/*
 * Reads an RTF font table for footer detection. Extract cuts the \fonttbl group out by counting
 * braces and hands it to Parse. Parse matches each font entry with a regular expression and stores
 * it by number in the map this class is. FindFont then looks fonts up, and each font maps its
 * charset to a Windows code page.
 */
#include "processor/CRtfFontTable.h"

#include <boost/regex.hpp>

#include "processor/WideText.h"

UINT CRtfFont::GetCodePage() const
{
    switch (m_charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

bool CRtfFont::IsDoubleByte() const
{
    return m_charset == 128 || m_charset == 129 || m_charset == 134 || m_charset == 136;
}

CStringW CRtfFontTable::Extract(const CStringW& rtf)
{
    const int table = rtf.Find(u"\\fonttbl");
    // A missing table (a negative index) and one at index 0 both come back unchanged, since the
    // group's opening brace is taken to be the character before.
    if (table <= 0)
        return rtf;
    const int start = table - 1;
    int depth = 0;
    // Counting starts at that brace. In "x{\fonttbl}y" start is 1 and depth is 1 there; the '}' at
    // 10 brings it to 0, so end is 10, the group is "{\fonttbl" and the result "x}y". If the
    // character before is no brace, end stays at start and nothing is cut; an unclosed group runs
    // to the end.
    int end = start;
    for (; end < rtf.GetLength(); ++end) {
        const char16_t c = rtf[end];
        if (c == u'{')
            ++depth;
        else if (c == u'}')
            --depth;
        if (depth <= 0)
            break;
    }
    Parse(rtf.Mid(start, end - start));
    // One string of the exact size: a large body is held twice, not three times.
    const std::u16string& whole = rtf.str();
    std::u16string rest;
    rest.reserve(whole.size() - static_cast<size_t>(end - start));
    rest.append(whole, 0, static_cast<size_t>(start));
    rest.append(whole, static_cast<size_t>(end), std::u16string::npos);
    return CStringW(std::move(rest));
}

void CRtfFontTable::Parse(const CStringW& group)
{
    try {
        // Compiled once: every RTF body searched for a footer has a table.
        static const boost::wregex entry(LR"(\\f(\d+)[^\}]+\\fcharset(\d+)[^\}]*\})",
                                         boost::regex_constants::perl | boost::regex_constants::icase);
        const std::wstring text = WideText::ToRegexText(group);
        for (boost::wsregex_iterator it(text.begin(), text.end(), entry), last; it != last; ++it) {
            const auto& match = *it;
            const std::wstring whole = match.str(0);
            const std::wstring number = match.str(1);
            const std::wstring charset = match.str(2);
            CStringW entryText;
            // Each UTF-16 unit of the match is copied one for one into the entry text.
            for (const wchar_t c : whole)
                entryText.AppendChar(static_cast<char16_t>(c));
            auto toNumber = [](const std::wstring& digits) {
                return WideText::ToLong(std::u16string(digits.begin(), digits.end()), 10);
            };
            AddFont(CRefCountPtr<CRtfFont>(new CRtfFont(entryText, toNumber(number), toNumber(charset))));
        }
    } catch (const std::exception&) {
        // A table the expression library gives up on keeps the fonts read so far.
    }
}

void CRtfFontTable::AddFont(const CRefCountPtr<CRtfFont>& font)
{
    // A null font is ignored.
    if (font)
        (*this)[font->GetNumber()] = font;
}

CRefCountPtr<CRtfFont> CRtfFontTable::FindFont(int32_t number) const
{
    const auto it = find(number);
    return it == end() ? CRefCountPtr<CRtfFont>() : it->second;
}
