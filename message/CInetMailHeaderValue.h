// One field of an RFC 822 header: its name as it stood and its value lines
// (the first line and each continuation line, trimmed).
#pragma once

#include <vector>

#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"

class CInetMailHeaderValue : public CRefCountedT<SingleThreadedModel> {
public:
    explicit CInetMailHeaderValue(const CStringA& name);
    ~CInetMailHeaderValue() override;

    const CStringA& GetName() const { return m_name; }

    // Trims white space at both ends and appends the line (also when empty).
    void AddLine(CStringA line);

    // The field as header text: "Name: first" CR LF, then TAB + line + CR LF
    // for each further line; "Name:" CR LF when there is no line.
    CStringA GetText() const;

    // The value: its lines joined.
    CStringA GetValue() const;

    // The value lines; the resubmission empties and refills them.
    std::vector<CStringA> m_lines;

private:
    CStringA m_name;
};
