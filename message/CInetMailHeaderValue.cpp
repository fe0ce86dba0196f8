#include "message/CInetMailHeaderValue.h"

#include <utility>

CInetMailHeaderValue::CInetMailHeaderValue(const CStringA& name) : m_name(name) {}

CInetMailHeaderValue::~CInetMailHeaderValue() = default;

void CInetMailHeaderValue::AddLine(CStringA line)
{
    line.Trim();
    m_lines.push_back(std::move(line));
}

CStringA CInetMailHeaderValue::GetText() const
{
    CStringA text = m_name;
    text += ":";
    if (m_lines.empty())
        return text + "\r\n";
    text += " ";
    text += m_lines.front();
    text += "\r\n";
    for (size_t i = 1; i < m_lines.size(); ++i) {
        text += "\t";
        text += m_lines[i];
        text += "\r\n";
    }
    return text;
}

CStringA CInetMailHeaderValue::GetValue() const
{
    CStringA value;
    for (const CStringA& line : m_lines)
        value += line;
    return value;
}
