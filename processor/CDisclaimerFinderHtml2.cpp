#include "processor/CDisclaimerFinderHtml2.h"

#include <algorithm>
#include <string_view>

#include "processor/CHtmlEntitiesConverter.h"
#include "processor/WideText.h"

namespace {

// The text up to its first zero character.
std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

// Hands the visible characters of `html` to `put` in pieces, in order, until
// `put` returns false.
template <class Put>
void WalkText(std::u16string_view html, Put put)
{
    enum class State { Text, Tag, Entity };
    const CHtmlEntitiesConverter& entities = CHtmlEntitiesConverter::GetInstance();
    State state = State::Text;
    CStringW entity;
    const auto one = [&put](char16_t c) { return put(std::u16string_view(&c, 1)); };
    for (size_t i = 0; i < html.size(); ++i) {
        const char16_t c = html[i];
        // The common cases first: inside a tag only its end counts; in text
        // a run of anything but the four marks and white space goes as one.
        if (state == State::Tag) {
            const size_t end = html.find(u'>', i);
            if (end == std::u16string_view::npos)
                return;
            i = end;
            state = State::Text;
            continue;
        }
        if (state == State::Text && c != u'&' && c != u';' && c != u'<' && c != u'>') {
            if (WideText::IsSpace(c))
                continue;
            size_t end = i + 1;
            while (end < html.size() && html[end] != u'&' && html[end] != u';' && html[end] != u'<' &&
                   html[end] != u'>' && !WideText::IsSpace(html[end]))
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
// (not empty). The text is looked at through a window that slides over it,
// never held whole: a body may be many megabytes.
bool TextContains(std::u16string_view html, std::u16string_view needle)
{
    constexpr size_t kWindow = 64 * 1024;
    std::u16string window;
    window.reserve(2 * kWindow + needle.size());
    bool found = false;
    WalkText(html, [&](std::u16string_view piece) {
        const size_t zero = piece.find(u'\0');
        for (std::u16string_view rest = piece.substr(0, zero); !rest.empty() && !found;) {
            const size_t taken = std::min(rest.size(), kWindow);
            window.append(rest.substr(0, taken));
            rest.remove_prefix(taken);
            if (window.size() < kWindow + needle.size())
                continue;
            found = window.find(needle) != std::u16string::npos;
            // Keep what a match across the window's end would start with.
            window.erase(0, window.size() - (needle.size() - 1));
        }
        return !found && zero == std::u16string_view::npos;  // a zero ends the text
    });
    return found || window.find(needle) != std::u16string::npos;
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
    WalkText(html.str(), [&result](std::u16string_view piece) {
        result.append(piece);
        return true;
    });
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
