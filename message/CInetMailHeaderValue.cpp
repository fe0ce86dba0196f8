/*
 * Holds a field as views into shared message bytes until it is first edited, then as text of its
 * own; the value lines are found afresh on each read.
 */
#include "message/CInetMailHeaderValue.h"

#include <algorithm>
#include <memory>
#include <utility>

// The name is copied into a buffer of its own, so m_name has something to point into; such a field
// starts without lines.
CInetMailHeaderValue::CInetMailHeaderValue(const CStringA& name)
    : m_content(std::make_shared<const std::string>(name.str())), m_name(*m_content)
{
}

CInetMailHeaderValue::CInetMailHeaderValue(SharedBytes content, std::string_view name, std::string_view folded)
    : m_content(std::move(content)), m_name(name), m_folded(folded), m_hasLines(true)
{
}

CInetMailHeaderValue::~CInetMailHeaderValue() = default;

bool CInetMailHeaderValue::HasName(std::string_view name) const
{
    return Platform::CompareNoCase<char>(m_name, name) == 0;
}

void CInetMailHeaderValue::AddLine(std::string_view line)
{
    // Kept as header text, each further line folded with a TAB.
    const std::string_view trimmed = HeaderLines::Trim(line);
    if (!m_isEdited) {
        // The first edit copies the folded text out, so the shared message bytes are never written
        // to.
        m_edited.assign(m_hasLines ? m_folded : std::string_view());
        m_isEdited = true;
    }
    if (m_hasLines)
        m_edited += "\r\n\t";
    m_edited += trimmed;
    // Re-pointed after each append, since growing m_edited may move its characters.
    m_folded = m_edited;
    m_hasLines = true;
}

void CInetMailHeaderValue::RemoveLines()
{
    m_edited.clear();
    m_isEdited = true;
    m_folded = m_edited;
    m_hasLines = false;
}

CStringA CInetMailHeaderValue::GetText() const
{
    // Sized first: the field may be megabytes of short lines.
    size_t size = m_name.size() + 3;
    ForEachLine([&size](std::string_view line) { size += line.size() + 3; });
    std::string text;
    text.reserve(size);
    text.append(m_name);
    text += ':';
    if (!m_hasLines)
        return CStringA(std::move(text += "\r\n"));
    bool first = true;
    ForEachLine([&text, &first](std::string_view line) {
        text += first ? ' ' : '\t';
        text.append(line);
        text += "\r\n";
        first = false;
    });
    return CStringA(std::move(text));
}

CStringA CInetMailHeaderValue::GetValue() const
{
    size_t size = 0;
    ForEachLine([&size](std::string_view line) { size += line.size(); });
    std::string value;
    value.reserve(size);
    ForEachLine([&value](std::string_view line) { value.append(line); });
    return CStringA(std::move(value));
}
