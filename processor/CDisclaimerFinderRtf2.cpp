#include "processor/CDisclaimerFinderRtf2.h"

#include <boost/regex.hpp>

#include <stdexcept>
#include <string>

#include "message/CodePageConversion.h"
#include "processor/WideText.h"

namespace {

// Each escape is matched only within the next 20 units, so an escape longer than that is left as
// written.
constexpr int kWindow = 20;

const boost::wregex& Expression(int which)
{
    constexpr auto kOptions = boost::regex_constants::perl | boost::regex_constants::icase;
    static const boost::wregex unicodeChar(LR"(\\u(\d+) ?((\?)|(\\'[0-9a-z][0-9a-z]))?)", kOptions);
    static const boost::wregex singleByte(LR"(\\'([0-9a-z][0-9a-z]))", kOptions);
    static const boost::wregex doubleByte(LR"(\\'([0-9a-z][0-9a-z]) ?\\'([0-9a-z][0-9a-z]))", kOptions);
    static const boost::wregex fontSwitch(LR"(\\f(\d+))", kOptions);
    switch (which) {
    case 0: return unicodeChar;
    case 1: return singleByte;
    case 2: return doubleByte;
    default: return fontSwitch;
    }
}
enum { kUnicodeChar = 0, kSingleByte = 1, kDoubleByte = 2, kFontSwitch = 3 };

// Matches `expression` at the very start of the window from `position`.
bool MatchWindow(const CStringW& text, int position, int which, boost::wsmatch& match, std::wstring& window)
{
    // The window holds up to 20 units from `position`. match_continuous anchors the match at the
    // window's first unit, so an escape later in the window never counts.
    window = WideText::ToRegexText(text.Mid(position, kWindow));
    return boost::regex_search(window.cbegin(), window.cend(), match, Expression(which),
                               boost::regex_constants::match_continuous);
}

std::u16string Group(const boost::wsmatch& match, int group)
{
    const std::wstring text = match.str(group);
    return std::u16string(text.begin(), text.end());
}

// Two characters read as a hexadecimal number, stopping at the first that
// is not a hexadecimal digit.
char HexByte(const std::u16string& digits) { return static_cast<char>(WideText::ToLong(digits, 16)); }

bool StartsWith(const std::u16string& text, size_t position, std::u16string_view word)
{
    return text.compare(position, word.size(), word) == 0;
}

}  // namespace

// Example: "Best  regards -- Team" gives "BestregardsTeam", while a single dash, as in "e-mail",
// is kept.
CStringW CDisclaimerFinderRtf2::NormalizeFooter(const CStringW& text)
{
    const std::u16string& s = text.str();
    std::u16string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (WideText::IsSpace(s[i])) {
            while (i < s.size() && WideText::IsSpace(s[i]))
                ++i;
        } else if (s[i] == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
            while (i < s.size() && s[i] == u'-')
                ++i;
        } else {
            result.push_back(s[i++]);
        }
    }
    return CStringW(std::move(result));
}

int CDisclaimerFinderRtf2::ParseUnicodeChar(const CStringW& text, int position, CStringW& result)
{
    boost::wsmatch match;
    std::wstring window;
    if (!MatchWindow(text, position, kUnicodeChar, match, window))
        return 0;
    const int32_t code = WideText::ToLong(Group(match, 1), 10);
    // The leading space ends any control word just before the escape when StripRtf runs, so a
    // decoded letter is not swallowed into that word. StripRtf then drops the space itself.
    result.AppendChar(u' ');
    // Only the low 16 bits of the number are kept.
    result.AppendChar(static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFF));
    return static_cast<int>(match.length(0));
}

int CDisclaimerFinderRtf2::ParseHexChar(const CStringW& text, int position, const CRefCountPtr<CRtfFont>& font,
                                        CStringW& result)
{
    // Before any \fN has set a font, the escape is not decoded, and RtfToText copies it as
    // written.
    if (!font)
        return 0;
    if (font->IsDoubleByte())
        return ParseDoubleByteChar(text, position, *font, result);
    return ParseSingleByteChar(text, position, *font, result);
}

int CDisclaimerFinderRtf2::ParseSingleByteChar(const CStringW& text, int position, const CRtfFont& font,
                                               CStringW& result)
{
    boost::wsmatch match;
    std::wstring window;
    if (!MatchWindow(text, position, kSingleByte, match, window))
        return 0;
    const char byte = HexByte(Group(match, 1));
    result.AppendChar(u' ');
    result += ConvertToUnicode(CStringA(&byte, 1), font.GetCodePage());
    // The length of \'hh.
    return 4;
}

int CDisclaimerFinderRtf2::ParseDoubleByteChar(const CStringW& text, int position, const CRtfFont& font,
                                               CStringW& result)
{
    boost::wsmatch match;
    std::wstring window;
    // A double-byte font needs both bytes, as in "\'82\'a0" or "\'82 \'a0". A lone \'hh gives 0
    // and stays as written.
    if (!MatchWindow(text, position, kDoubleByte, match, window))
        return 0;
    const char bytes[2] = {HexByte(Group(match, 1)), HexByte(Group(match, 2))};
    result.AppendChar(u' ');
    result += ConvertToUnicode(CStringA(bytes, 2), font.GetCodePage());
    return static_cast<int>(match.length(0));
}

int CDisclaimerFinderRtf2::ParseFontSwitch(const CStringW& text, int position, int32_t& number)
{
    boost::wsmatch match;
    std::wstring window;
    if (!MatchWindow(text, position, kFontSwitch, match, window))
        return 0;
    // "\f2" gives 2 with a length of 3. "\fs24" does not match, because a digit must follow \f.
    number = WideText::ToLong(Group(match, 1), 10);
    return static_cast<int>(match.length(0));
}

CStringW CDisclaimerFinderRtf2::StripRtf(CStringW text)
{
    // In place: what is kept of a character is written at or before it, and
    // nothing at or after it has been written when it is read.
    enum class State { Text, ControlWord, Skip };
    std::u16string& s = text.str();
    size_t kept = 0;
    // True for a backslash followed by a letter, unless the unit before it is a backslash.
    auto startsControlWord = [&s](size_t i) {
        return s[i] == u'\\' && (i == 0 || s[i - 1] != u'\\') && i + 1 < s.size() && WideText::IsLetter(s[i + 1]);
    };
    State state = State::Text;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        switch (state) {
        case State::Text:
            if (startsControlWord(i)) {
                // "\htmlrtf" not followed by 0 starts a section that is skipped up to "\htmlrtf0".
                // i lands on the word's last letter, so the loop's increment moves past the word.
                if (StartsWith(s, i, u"\\htmlrtf") && i + 8 < s.size() && s[i + 8] != u'0') {
                    i += 7;
                    state = State::Skip;
                } else {
                    state = State::ControlWord;
                }
            } else if (WideText::IsSpace(c)) {
            } else if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'{' || s[i + 1] == u'}')) {
                // An escaped backslash or brace keeps only its second unit, as plain text.
                s[kept++] = s[++i];
            } else if (c != u'{' && c != u'}') {
                s[kept++] = c;
            }
            break;
        case State::ControlWord:
            // The unit that ends a control word, a space or anything else, is dropped too. If that
            // unit begins another control word, that word is skipped as well.
            if (c == u' ' || !WideText::IsLetterOrDigit(c))
                state = startsControlWord(i) ? State::ControlWord : State::Text;
            break;
        case State::Skip:
            if (StartsWith(s, i, u"\\htmlrtf0")) {
                // i lands on the final '0', so the increment moves past the whole word.
                i += 8;
                state = State::Text;
            }
            break;
        }
    }
    s.resize(kept);
    return text;
}

CStringW CDisclaimerFinderRtf2::RtfToText(const CStringW& rtf)
{
    try {
        CRefCountPtr<CRtfFontTable> fonts(new CRtfFontTable);
        // Decoded in place, in the one copy of the body: an escape never
        // gives more characters than it is made of.
        CStringW text = fonts->Extract(rtf);
        std::u16string& units = text.str();
        size_t kept = 0;
        CStringW decoded;
        CRefCountPtr<CRtfFont> font;
        for (int i = 0; i < text.GetLength();) {
            const char16_t c = text[i];
            const char16_t next = text[i + 1];  // 0 past the end
            int consumed = 0;
            decoded.Empty();
            if (c == u'\\' && next == u'u') {
                consumed = ParseUnicodeChar(text, i, decoded);
            } else if (c == u'\\' && next == u'\'') {
                consumed = ParseHexChar(text, i, font, decoded);
            } else if (c == u'\\' && next == u'f') {
                int32_t number = 0;
                consumed = ParseFontSwitch(text, i, number);
                // The font stays selected for every later \'hh escape until the next \fN.
                if (consumed > 0)
                    font = fonts->FindFont(number);
            }
            if (consumed > 0) {
                i += consumed;
                // kept plus the decoded units may not pass i, the first unit not yet read.
                // Otherwise the write would overwrite text still to be decoded.
                if (kept + decoded.str().size() > static_cast<size_t>(i))
                    throw std::length_error("an escape gave more than it was made of");
                for (const char16_t unit : decoded.str())
                    units[kept++] = unit;
            } else {
                units[kept++] = c;
                ++i;
            }
        }
        units.resize(kept);
        return StripRtf(std::move(text));
    } catch (...) {
        return rtf;
    }
}

bool CDisclaimerFinderRtf2::Find(const CStringW& footer, const CStringW& rtf)
{
    try {
        const CStringW text = RtfToText(rtf);
        const CStringW needle = NormalizeFooter(footer);
        // An empty normalized footer is found in any body.
        return text.str().find(needle.str()) != std::u16string::npos;
    } catch (...) {
        // Any failure counts as not found.
        return false;
    }
}
