/*
 * Builds the HTML footer text. Load reads the template, cuts it to the content between the body
 * tags using FindBodyStart and FindBodyEnd, personalises it with the template parser in HTML mode,
 * and optionally rewrites local pictures to cid references through m_images. Load empties m_html
 * first, so a failed load leaves an empty footer. Pictures found on earlier loads stay listed in
 * m_images.
 */
#include "rules/template/CDisclaimerTextHtml.h"

#include <string_view>

#include "base/KvFsPathT.h"
#include "rules/template/CParser.h"
#include "rules/template/ReadTemplateFile.h"

namespace {

bool HasAt(const CStringW& text, int at, std::u16string_view what)
{
    // substr clamps at the end of the text, so a shorter remainder compares unequal. Callers keep
    // `at` at or below the length, which substr requires.
    return text.view().substr(static_cast<size_t>(at), what.size()) == what;
}

}  // namespace

CDisclaimerTextHtml::CDisclaimerTextHtml(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                                         const CRefCountPtr<AD::CUserAdData>& user)
    : m_log(log), m_templatePath(templatePath), m_user(user)
{
}

CDisclaimerTextHtml::~CDisclaimerTextHtml() = default;

// Example: "<body>" alone has length 6, so last is 1. The tag is found at index 0, but j only
// reaches index 1, so the '>' at index 5 is missed and the result is -1.
int CDisclaimerTextHtml::FindBodyStart(const CStringW& text)
{
    constexpr std::u16string_view tag = u"<body";
    const int last = text.GetLength() - static_cast<int>(tag.size());
    for (int i = 0; i <= last; ++i) {
        if (text[i] != u'<' || !HasAt(text, i, tag))
            continue;
        // The walk for the '>' stops where the walk for the tag would.
        for (int j = i + 1; j <= last; ++j)
            if (text[j] == u'>')
                return j;
        // Only the first "<body" is tried; a later one is never looked at.
        return -1;
    }
    return -1;
}

int CDisclaimerTextHtml::FindBodyEnd(const CStringW& text)
{
    constexpr std::u16string_view tag = u"</body>";
    const int last = text.GetLength() - static_cast<int>(tag.size());
    for (int i = 0; i <= last; ++i)
        if (text[i] == u'<' && text[i + 1] == u'/' && HasAt(text, i, tag))
            return i;
    return -1;
}

bool CDisclaimerTextHtml::Load()
{
    m_html.Empty();
    CStringW text;
    if (!ReadTemplateFile(m_log, m_templatePath, "Failed to read html disclaimer file (%s).",
                          "Failed to read disclaimer html file (Unknown error).", text))
        return false;
    text.TrimRight();
    if (text.IsEmpty()) {
        m_log->WriteInfo("HTML disclaimer file is empty.", 0);
        return false;
    }

    const int start = FindBodyStart(text);
    const int end = FindBodyEnd(text);
    // With no "</body>", the text after the '>' is kept; if start is also -1, start + 1 is 0 and
    // the whole text is kept. With "</body>" but no "<body", everything before "</body>" is kept.
    // When start + 1 is not before end, the text is left whole.
    if (end < 0)
        text = text.Mid(start + 1);
    else if (start + 1 < end)
        text = text.Mid(start + 1, end - start - 1);

    // Personalises the text for m_user in HTML mode with escaping switched off.
    text = Parser::CParser(Parser::ModeHtml, m_user, false).Parse(text);

    if (m_processInlineImages) {
        // Relative picture references are resolved in the template's own folder.
        const KvFsPathW folder(KvFsPathA(m_templatePath).GetFolder().GetString());
        text = m_images.Process(folder, text);
    }
    m_html = std::move(text);
    return true;
}
