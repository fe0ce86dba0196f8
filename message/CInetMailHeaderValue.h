// One field of an RFC 822 header: its name as it stood and its value lines
// (the first line and each continuation line, trimmed).
//
// A field read from a message keeps its name and value where they stand in
// the message's bytes, folding and all, and finds its lines when asked: a
// header may hold millions of continuation lines, and an object or a copy for
// each would cost many times the bytes they are made of.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/CRefCountedT.h"
#include "message/HeaderLines.h"
#include "platform/com/ContentBuffer.h"
#include "platform/win32/CStringT.h"

class CInetMailHeaderValue : public CRefCountedT<SingleThreadedModel> {
public:
    explicit CInetMailHeaderValue(const CStringA& name);
    // The field `name` of `content`, whose value is `folded`: the text after
    // the colon up to the end of its last line, breaks and all. Both lie in
    // `content`, which the field keeps.
    CInetMailHeaderValue(SharedBytes content, std::string_view name, std::string_view folded);
    ~CInetMailHeaderValue() override;
    CInetMailHeaderValue(const CInetMailHeaderValue&) = delete;
    CInetMailHeaderValue& operator=(const CInetMailHeaderValue&) = delete;

    CStringA GetName() const { return CStringA(m_name); }
    // Whether the name is `name`, A-Z folded.
    bool HasName(std::string_view name) const;

    // Trims white space at both ends and appends the line (also when empty).
    // A line holds no line break.
    void AddLine(std::string_view line);
    // Leaves the field without lines; the resubmission refills it.
    void RemoveLines();

    // The field as header text: "Name: first" CR LF, then TAB + line + CR LF
    // for each further line; "Name:" CR LF when there is no line.
    CStringA GetText() const;

    // The value: its lines joined.
    CStringA GetValue() const;

    // Calls `visit` with each value line, trimmed, in order.
    template <class Visit>
    void ForEachLine(Visit&& visit) const;

private:
    SharedBytes m_content;
    std::string_view m_name;
    std::string_view m_folded;  // in m_content, or in m_edited once changed
    std::string m_edited;
    bool m_isEdited = false;
    bool m_hasLines = false;
};

template <class Visit>
void CInetMailHeaderValue::ForEachLine(Visit&& visit) const
{
    if (!m_hasLines)
        return;
    // The first line is the text after the colon; then come the continuation
    // lines, and the lines between them that are no field are passed over.
    std::string_view rest = m_folded;
    const size_t firstEnd = std::min(rest.find_first_of("\r\n"), rest.size());
    visit(HeaderLines::Trim(rest.substr(0, firstEnd)));
    rest.remove_prefix(firstEnd);
    std::string_view line;
    while (HeaderLines::Next(rest, line))
        if (HeaderLines::IsContinuation(line))
            visit(HeaderLines::Trim(line));
}
