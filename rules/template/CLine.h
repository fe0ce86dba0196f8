// The output line the parser is building, with a mark for field output.
#pragma once

#include "platform/win32/CStringT.h"

namespace Parser {

class CLine : public CStringW {
public:
    CLine() = default;

    // Nothing visible: only white space, or in HTML a lone <span ...> that
    // wraps only white space or "&nbsp;" entities.
    bool IsBlank() const;

    void SetHasPlaceholder() { m_hasPlaceholder = true; }
    bool HasPlaceholder() const { return m_hasPlaceholder; }
    void Clear()
    {
        Empty();
        m_hasPlaceholder = false;
    }

private:
    bool m_hasPlaceholder = false;
};

}  // namespace Parser
