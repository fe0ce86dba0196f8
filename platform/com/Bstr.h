// BSTR: UTF-16 text with its byte length stored in the four bytes before the
// first character, and a zero after the last. Allocated and freed only here,
// in kvcom, so a string made by one module can be freed by another. A null
// BSTR is the empty string.
#pragma once

#include <string_view>

#include "platform/com/Unknown.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

KV_COM_API BSTR SysAllocString(const OLECHAR* text);
// `length` characters of `text` (which may hold zeros); a null `text` gives
// that many zero characters. Null when out of memory.
KV_COM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
KV_COM_API void SysFreeString(BSTR text);
KV_COM_API UINT SysStringLen(BSTR text);
KV_COM_API UINT SysStringByteLen(BSTR text);

// Owns one BSTR.
class KV_COM_API CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
    CComBSTR(int length, const OLECHAR* text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length))) {}
    explicit CComBSTR(std::u16string_view text);
    // Narrow text in the ANSI code page.
    explicit CComBSTR(const char* ansiText);
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.Detach()) {}
    CComBSTR& operator=(const CComBSTR& other);
    CComBSTR& operator=(CComBSTR&& other) noexcept;
    CComBSTR& operator=(const OLECHAR* text);
    ~CComBSTR() { SysFreeString(m_str); }

    operator BSTR() const { return m_str; }
    // For an out argument; the string must be empty.
    BSTR* operator&();
    bool operator!() const { return m_str == nullptr; }

    UINT Length() const { return SysStringLen(m_str); }
    UINT ByteLength() const { return SysStringByteLen(m_str); }
    std::u16string_view View() const { return std::u16string_view(m_str ? m_str : u"", Length()); }

    // A new BSTR with the same text (null for null).
    BSTR Copy() const;
    HRESULT CopyTo(BSTR* target) const;
    void Attach(BSTR text);
    BSTR Detach();
    void Empty();
    HRESULT Append(const OLECHAR* text, int length);
    HRESULT Append(const OLECHAR* text);
    HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
    CComBSTR& operator+=(const CComBSTR& other);

    friend bool operator==(const CComBSTR& a, const CComBSTR& b) { return a.View() == b.View(); }
    friend bool operator==(const CComBSTR& a, const OLECHAR* b) { return a.View() == std::u16string_view(b ? b : u""); }

    BSTR m_str = nullptr;
};
