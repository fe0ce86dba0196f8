/*
 * Expands a template into personalised output. Parse offers each character first to the rel-tag
 * recorder and then to the placeholder recorder. Once one of them reports collecting, it takes
 * every following character until it reports a field or plain text, and then both recorders are
 * reset. The output is built line by line in a CLine. At each break (CRLF in text mode, "<br>" or
 * "<br/>" in HTML), a line is dropped if it had a field and shows nothing.
 */
#include "rules/template/CParser.h"

#include <string_view>

#include "rules/template/CLine.h"
#include "rules/template/CRecorderPlaceholder.h"
#include "rules/template/CRecorderRelTag.h"

namespace Parser {

namespace {

// Compares ignoring A-Z case; the text's terminating zero ends a mismatch.
bool StartsWithNoCase(const char16_t* text, std::u16string_view tag)
{
    // Only the text is folded, so the tag must be given in lower case.
    for (size_t i = 0; i < tag.size(); ++i)
        if (Platform::FoldAsciiLower(text[i]) != tag[i])
            return false;
    return true;
}

}  // namespace

CParser::CParser(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape)
    : m_relTag(new CRecorderRelTag(mode, user, escape)),
      m_placeholder(new CRecorderPlaceholder(mode, user, escape)),
      m_mode(mode)
{
}

CParser::~CParser() = default;

void CParser::ResetRecorders()
{
    m_relTag->Reset();
    m_placeholder->Reset();
}

bool CParser::IsLineBreak(const char16_t* at, int& length) const
{
    length = 0;
    if (m_mode == ModeHtml) {
        // In HTML mode CRLF is not a break, and "<br />" with a space is not recognised.
        if (StartsWithNoCase(at, u"<br>"))
            length = 4;
        else if (StartsWithNoCase(at, u"<br/>"))
            length = 5;
    } else if (at[0] == u'\r' && at[1] == u'\n') {
        length = 2;
    }
    return length > 0;
}

CStringW CParser::Parse(const char16_t* text)
{
    CStringW output;
    CLine line;
    if (!text)
        return output;
    // Reserves 1.2 times the input length; for example, 1000 characters reserve 1200.
    const size_t reserve = Platform::StrLen(text) * 6 / 5;
    output.str().reserve(reserve);
    line.str().reserve(reserve);

    IRecorder* active = nullptr;
    for (int i = 0; text[i] != 0;) {
        if (active) {
            active->Feed(text + i, i);
            switch (active->GetState()) {
            case StateCollecting:
                ++i;
                continue;
            case StateField:
                line += active->GetOutput();
                line.SetHasPlaceholder();
                ++i;
                break;
            // i is not advanced, so the character that ended the construct is offered to the
            // freshly reset recorders.
            default:  // plain text; the character is looked at again
                line += active->GetOutput();
                break;
            }
            active = nullptr;
            ResetRecorders();
            continue;
        }

        m_relTag->Feed(text + i, i);
        if (m_relTag->GetState() == StateCollecting) {
            active = m_relTag.Get();
            ++i;
            continue;
        }
        m_placeholder->Feed(text + i, i);
        if (m_placeholder->GetState() == StateCollecting) {
            active = m_placeholder.Get();
            ++i;
            continue;
        }

        int breakLength = 0;
        if (IsLineBreak(text + i, breakLength)) {
            // A line whose fields all came out empty goes, and its break too.
            if (!line.IsBlank() || !line.HasPlaceholder()) {
                output += line;
                output.Append(text + i, breakLength);
            }
            line.Clear();
            i += breakLength;
        } else {
            line.AppendChar(text[i]);
            ++i;
        }
    }
    // A construct never closed is dropped with what it held.
    if (!line.IsBlank())
        output += line;
    return output;
}

}  // namespace Parser
