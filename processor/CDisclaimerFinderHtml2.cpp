#include "processor/CDisclaimerFinderHtml2.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/UnitSearch.h"
#include "processor/CHtmlEntitiesConverter.h"
#include "processor/WideText.h"

namespace {

// The text up to its first zero character.
std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

// Units below 0x100 by what the walk does with them, looked up instead of
// compared one mark at a time: most of a body is such units.
enum : unsigned char { kWordUnit, kSpaceUnit, kMarkUnit };
const std::array<unsigned char, 0x100> kLowUnits = [] {
    std::array<unsigned char, 0x100> units{};
    for (size_t c = 0; c < units.size(); ++c)
        units[c] = WideText::IsSpace(static_cast<char16_t>(c)) ? kSpaceUnit : kWordUnit;
    for (const char mark : {'&', ';', '<', '>'})
        units[static_cast<unsigned char>(mark)] = kMarkUnit;
    return units;
}();

// Whether `c` belongs to a run of text: no mark (& ; < >) and no white space.
inline bool IsWordUnit(char16_t c)
{
    return c < 0x100 ? kLowUnits[c] == kWordUnit : !WideText::IsSpace(c);
}

// Hands the visible characters of `html` to `put` in pieces, in order, until
// `put` returns false. While `waitsFor` names a unit, `put` is known to
// ignore text without that unit or a zero: the text up to the next one (or
// the next mark) is passed over eight units at a time.
template <class Put, class WaitsFor>
void WalkText(std::u16string_view html, Put put, WaitsFor waitsFor)
{
    enum class State { Text, Tag, Entity };
    static constexpr char16_t kTagEnd[] = {u'>'};
    const CHtmlEntitiesConverter& entities = CHtmlEntitiesConverter::GetInstance();
    State state = State::Text;
    CStringW entity;
    const auto one = [&put](char16_t c) { return put(std::u16string_view(&c, 1)); };
    for (size_t i = 0; i < html.size(); ++i) {
        if (state == State::Text) {
            if (const std::optional<char16_t> wanted = waitsFor()) {
                const char16_t stops[] = {u'&', u';', u'<', u'>', *wanted, u'\0'};
                i = UnitSearch::FirstOf(html, i, stops);
                if (i == html.size())
                    return;
            }
        }
        const char16_t c = html[i];
        // The common cases first: inside a tag only its end counts; in text
        // a run of anything but the four marks and white space goes as one.
        if (state == State::Tag) {
            const size_t end = UnitSearch::FirstOf(html, i, kTagEnd);
            if (end == html.size())
                return;
            i = end;
            state = State::Text;
            continue;
        }
        if (state == State::Text && c != u'&' && c != u';' && c != u'<' && c != u'>') {
            if (WideText::IsSpace(c))
                continue;
            size_t end = i + 1;
            while (end < html.size() && IsWordUnit(html[end]))
                ++end;
            if (!put(html.substr(i, end - i)))
                return;
            i = end - 1;
            continue;
        }
        bool goOn = true;
        switch (c) {
        case u'&':
            if (state == State::Text)
                state = State::Entity;
            break;
        case u';':
            if (state == State::Entity) {
                state = State::Text;
                goOn = put(entities.Decode(entity).str());
                entity.Empty();
            } else if (state == State::Text) {
                goOn = one(c);
            }
            break;
        case u'<':
            state = State::Tag;
            break;
        case u'>':
            state = State::Text;
            break;
        default:
            if (state == State::Text && !WideText::IsSpace(c))
                goOn = one(c);
            break;
        }
        if (state == State::Entity) {
            if (WideText::IsSpace(c))
                state = State::Text;
            else
                entity.AppendChar(c);
        }
        // An entity broken off by white space, "<" or ">" stays as written.
        if (state != State::Entity && !entity.IsEmpty()) {
            goOn = goOn && put(entity.str());
            entity.Empty();
        }
        if (!goOn)
            return;
    }
}

// Whether the visible text of `html`, up to its first zero, holds `needle`
// (not empty). The text is matched unit by unit as it is walked (a
// Knuth-Morris-Pratt automaton), never held whole nor copied: a body may be
// many megabytes, and most of its pieces are short words.
bool TextContains(std::u16string_view html, std::u16string_view needle)
{
    // For each length matched so far, the longest proper prefix of the
    // needle that is also a suffix of what was matched.
    std::vector<size_t> fallback(needle.size(), 0);
    for (size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = fallback[k - 1];
        if (needle[i] == needle[k])
            ++k;
        fallback[i] = k;
    }
    const char16_t first = needle[0];
    size_t matched = 0;
    bool found = false;
    const auto waitsFor = [&]() -> std::optional<char16_t> {
        if (matched == 0)
            return first;
        return std::nullopt;
    };
    WalkText(html, [&](std::u16string_view piece) {
        for (size_t i = 0; i < piece.size(); ++i) {
            // With nothing matched only the needle's first unit (or a zero)
            // changes the state: the units before it are passed at once.
            if (matched == 0) {
                while (i < piece.size() && piece[i] != first && piece[i] != u'\0')
                    ++i;
                if (i == piece.size())
                    break;
            }
            const char16_t c = piece[i];
            if (c == u'\0')
                return false;  // a zero ends the text
            while (matched > 0 && c != needle[matched])
                matched = fallback[matched - 1];
            if (c == needle[matched] && ++matched == needle.size()) {
                found = true;
                return false;
            }
        }
        return true;
    }, waitsFor);
    return found;
}

// The same as lower-casing both (A-Z only) and searching, without a copy.
bool ContainsNoCase(std::u16string_view text, std::u16string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char16_t a, char16_t b) {
               return Platform::FoldAsciiLower(a) == Platform::FoldAsciiLower(b);
           }) != text.end() ||
           part.empty();
}

}  // namespace

CStringW CDisclaimerFinderHtml2::HtmlToText(const CStringW& html)
{
    std::u16string result;
    WalkText(
        html.str(),
        [&result](std::u16string_view piece) {
            result.append(piece);
            return true;
        },
        [] { return std::optional<char16_t>(); });
    return CStringW(std::move(result));
}

bool CDisclaimerFinderHtml2::Find(const CStringW& footer, const CStringW& body)
{
    const CStringW footerText = WideText::Trim(HtmlToText(footer));
    if (footerText.IsEmpty())
        return ContainsNoCase(UpToZero(body.str()), UpToZero(footer.str()));
    const std::u16string_view needle = UpToZero(footerText.str());
    return needle.empty() || TextContains(body.str(), needle);
}
