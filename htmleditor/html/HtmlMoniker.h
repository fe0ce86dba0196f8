// The source text handed to the designer's engine when the user leaves the
// HTML source view: the text and the name relative references resolve
// against (the template's path, or the program's when it has none).
#pragma once

#include <vector>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CHtmlMoniker {
public:
    CHtmlMoniker() = default;
    CHtmlMoniker(CStringW displayName, CStringW text) : m_displayName(std::move(displayName)), m_text(std::move(text)) {}

    void SetDisplayName(const CStringW& displayName) { m_displayName = displayName; }
    void SetText(const CStringW& text) { m_text = text; }
    const CStringW& GetText() const { return m_text; }

    // The stream the engine reads: FF FE, the text as UTF-16LE, a zero
    // character; 2 x characters + 4 bytes.
    std::vector<BYTE> BindToStorage() const;
    CStringW GetDisplayName() const { return m_displayName; }

private:
    CStringW m_displayName;
    CStringW m_text;
};
