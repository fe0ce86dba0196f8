/*
 * Decides whether an output line of the template parser shows nothing. The parser uses this to
 * drop lines whose fields all came out empty. A line that is a single span wrapper is judged by
 * its inner content, using OnlyNbsp.
 */
#include "rules/template/CLine.h"

#include <string_view>

namespace Parser {

namespace {

bool OnlyNbsp(std::u16string_view text)
{
    constexpr std::u16string_view nbsp = u"&nbsp;";
    // True only for one or more exact "&nbsp;" entities. For example, "&nbsp;&nbsp;" is true,
    // while "&nbsp; &nbsp;" (13 characters, not a multiple of 6) is false.
    if (text.empty() || text.size() % nbsp.size() != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += nbsp.size())
        if (text.substr(i, nbsp.size()) != nbsp)
            return false;
    return true;
}

}  // namespace

bool CLine::IsBlank() const
{
    CStringW line(*this);
    line.Trim();
    // Lowercasing first lets "<SPAN" and "&NBSP;" match too.
    line.MakeLower();
    constexpr std::u16string_view spanEnd = u"</span>";
    if (line.view().starts_with(u"<span") && line.view().ends_with(spanEnd)) {
        // The content runs from just after the first '>' to the closing "</span>".
        const int contentStart = line.Find(u'>') + 1;
        const int contentEnd = line.GetLength() - static_cast<int>(spanEnd.size());
        CStringW content = line.Mid(contentStart, contentEnd - contentStart);
        content.Trim();
        return content.IsEmpty() || OnlyNbsp(content.view());
    }
    return line.IsEmpty();
}

}  // namespace Parser
