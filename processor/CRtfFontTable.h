// The font table of an RTF document, read for footer detection: which code
// page the characters written under each font number are in.
#pragma once

#include <map>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CRtfFont : public CRefCountedT<FreeThreadedModel> {
public:
    CRtfFont(const CStringW& text, int32_t number, int32_t charset)
        : m_text(text), m_number(number), m_charset(charset)
    {
    }
    ~CRtfFont() override = default;

    // The Windows code page of the font's charset; 0 (the ANSI code page)
    // for a charset without one of its own.
    UINT GetCodePage() const;
    int32_t GetNumber() const { return m_number; }
    int32_t GetCharset() const { return m_charset; }
    const CStringW& GetText() const { return m_text; }

    // Charsets whose characters take two bytes (lead byte first).
    bool IsDoubleByte() const;

private:
    CStringW m_text;  // the whole font entry as matched
    int32_t m_number;
    int32_t m_charset;
};

class CRtfFontTable : public CRefCountedT<FreeThreadedModel>, public std::map<int32_t, CRefCountPtr<CRtfFont>> {
public:
    CRtfFontTable() = default;
    ~CRtfFontTable() override = default;

    // The RTF without its font table group (the group's closing brace
    // stays); the group is parsed into this table. Without "\fonttbl", or
    // with it at the very start, the RTF comes back unchanged.
    CStringW Extract(const CStringW& rtf);
    // Adds every entry "\f<n>...\fcharset<m>...}" of the group. An entry
    // with nothing between its number and "\fcharset" is not read, and the
    // number gives back digits to make room (so "\f10\fcharset" reads 1).
    void Parse(const CStringW& group);
    // Replaces a font stored under the same number.
    void AddFont(const CRefCountPtr<CRtfFont>& font);
    // Null when no font has the number.
    CRefCountPtr<CRtfFont> FindFont(int32_t number) const;
};
