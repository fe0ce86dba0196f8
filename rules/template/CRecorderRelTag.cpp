/*
 * Collects a "{rt}" block character by character and expands it once its closing tag arrives.
 * While idle, Feed waits for "{rt}" to start at the current character. It then appends every
 * character until a '}' whose four preceding characters are "{/rt", and sets StateField with the
 * expanded block. It never reports StateText, so the caller treats every character inside a block
 * as taken. ExpandBlock runs a fresh CRecorderPlaceholder over the block and drops the whole block
 * when fields were seen and every one of them came out empty.
 */
#include "rules/template/CRecorderRelTag.h"

#include <string_view>

#include "rules/template/COneWayFlagT.h"
#include "rules/template/CRecorderPlaceholder.h"

namespace Parser {

namespace {
constexpr std::u16string_view kOpenTag = u"{rt}";
constexpr std::u16string_view kCloseTagHead = u"{/rt";

// `text` holds `tag` at its start; the zero that ends the text stops the
// comparison before it can run past the end.
bool StartsWithTag(const char16_t* text, std::u16string_view tag)
{
    for (size_t i = 0; i < tag.size(); ++i)
        if (text[i] != tag[i])
            return false;
    return true;
}
}  // namespace

CRecorderRelTag::CRecorderRelTag(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape)
    : IRecorder(mode, user), m_escape(escape)
{
}

CRecorderRelTag::~CRecorderRelTag() = default;

void CRecorderRelTag::Reset()
{
    m_state = StateIdle;
    m_output.Empty();
    m_collected.Empty();
}

void CRecorderRelTag::Feed(const char16_t* current, int index)
{
    if (m_state == StateIdle) {
        if (StartsWithTag(current, kOpenTag)) {
            m_collected.Empty();
            m_collected.AppendChar(u'{');
            // Only the '{' is stored here; "rt}" arrives through the next three calls and is
            // appended like any other character.
            m_state = StateCollecting;
        }
        return;
    }
    if (m_state != StateCollecting)
        return;
    // `index > 3` keeps `current - 4` inside the text. The "}" that closes "{rt}" itself cannot
    // match, because it is preceded by "{rt" rather than "{/rt".
    const bool closing = index > 3 && *current == u'}' && StartsWithTag(current - 4, kCloseTagHead);
    if (!closing) {
        m_collected.AppendChar(*current);
        return;
    }
    m_collected.AppendChar(u'}');
    m_output = ExpandBlock(m_collected);
    m_state = StateField;
}

CStringW CRecorderRelTag::ExpandBlock(CStringW block) const
{
    // Every "{rt}" in the block is removed, including any inside it, because the first "{/rt}" has
    // already ended collection.
    block.Replace(u"{rt}", u"");
    block.Replace(u"{/rt}", u"");

    CRefCountPtr<CRecorderPlaceholder> fields(new CRecorderPlaceholder(m_mode, m_user, m_escape));
    COneWayFlagT<bool> allFieldsEmpty(true);
    COneWayFlagT<bool> fieldSeen(false);
    CStringW text;
    const char16_t* inner = block.GetString();
    // The index is advanced only in the cases that took the character; StateText leaves `i` where
    // it is so that the character is fed again.
    for (int i = 0; inner[i] != 0;) {
        fields->Feed(inner + i, i);
        switch (fields->GetState()) {
        case StateCollecting:
            ++i;
            break;
        case StateField: {
            fieldSeen.Set(true);
            const CStringW value = fields->GetOutput();
            if (!value.IsEmpty())
                allFieldsEmpty.Set(false);
            text += value;
            fields->Reset();
            ++i;
            break;
        }
        case StateText:
            text += fields->GetOutput();
            fields->Reset();
            break;  // the same character again
        default:
            text.AppendChar(inner[i]);
            ++i;
            break;
        }
    }
    // Example, with [Phone] naming a field: "{rt}Tel: [Phone]{/rt}" gives "" for an empty phone
    // and "Tel: 123" for 123. "{rt}abc{/rt}" gives "abc", because no field was seen.
    return fieldSeen.Get() && allFieldsEmpty.Get() ? CStringW() : text;
}

}  // namespace Parser
