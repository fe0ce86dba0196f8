#include "processor/CDisclaimerFinderHtml2.h"

#include <string_view>

#include "processor/CHtmlEntitiesConverter.h"
#include "processor/WideText.h"

namespace {

// The text up to its first zero character.
std::u16string_view UpToZero(const CStringW& text) { return std::u16string_view(text.GetString()); }

bool Contains(const CStringW& text, const CStringW& part)
{
    return UpToZero(text).find(UpToZero(part)) != std::u16string_view::npos;
}

}  // namespace

CStringW CDisclaimerFinderHtml2::HtmlToText(const CStringW& html)
{
    enum class State { Text, Tag, Entity };
    const CHtmlEntitiesConverter& entities = CHtmlEntitiesConverter::GetInstance();
    State state = State::Text;
    std::u16string result;
    result.reserve(html.str().size());
    CStringW entity;
    for (const char16_t c : html.str()) {
        // The common cases first: inside a tag only its end counts; in text
        // anything but the four marks is kept unless it is white space.
        if (state == State::Tag && c != u'>')
            continue;
        if (state == State::Text && c != u'&' && c != u';' && c != u'<' && c != u'>') {
            if (!WideText::IsSpace(c))
                result.push_back(c);
            continue;
        }
        switch (c) {
        case u'&':
            if (state == State::Text)
                state = State::Entity;
            break;
        case u';':
            if (state == State::Entity) {
                state = State::Text;
                result += entities.Decode(entity).str();
                entity.Empty();
            } else if (state == State::Text) {
                result.push_back(c);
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
                result.push_back(c);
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
            result += entity.str();
            entity.Empty();
        }
    }
    return CStringW(std::move(result));
}

bool CDisclaimerFinderHtml2::Find(const CStringW& footer, const CStringW& body)
{
    const CStringW bodyText = HtmlToText(body);
    const CStringW footerText = WideText::Trim(HtmlToText(footer));
    if (footerText.IsEmpty()) {
        CStringW lowerBody(body);
        CStringW lowerFooter(footer);
        return Contains(lowerBody.MakeLower(), lowerFooter.MakeLower());
    }
    return Contains(bodyText, footerText);
}
