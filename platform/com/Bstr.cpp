/*
 * Allocates and frees BSTRs and implements CComBSTR on top of them. Each string is one malloc
 * block: a 32-bit byte count, the characters, then a zero character; the BSTR points just past the
 * count, so freeing and measuring step back four bytes. CComBSTR copies by length, so embedded
 * zeros survive, and Append builds a new joined string before Attach frees the old one.
 */
#include "platform/com/Bstr.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/win32/CodePage.h"

namespace {

// The byte length is kept in a 32-bit prefix; stay well below its limit.
constexpr UINT kMaxLength = (std::numeric_limits<uint32_t>::max() - 16) / sizeof(OLECHAR) / 2;

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Worked limit: (4294967295 - 16) / 2 / 2 = 1073741819 characters, whose 2147483638 bytes fit
    // the 32-bit prefix and an int.
    if (length > kMaxLength)
        return nullptr;
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    // Prefix, characters and terminator: a length of 3 takes 4 + 6 + 2 = 12 bytes.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    // A null text gives `length` zero characters, which Append relies on before copying both parts
    // in.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator lies outside the counted length, so a BSTR can also be read as a zero-ended
    // string.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    // The length is counted up to the first zero, so a string made this way never holds one.
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text)
{
    // Steps back over the prefix to the start of the malloc block; a null BSTR is ignored.
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    // A null BSTR has length zero, matching its meaning as the empty string.
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

// Every character of the view is copied, zeros included; an empty view still gives an allocated
// empty string.
CComBSTR::CComBSTR(std::u16string_view text) : m_str(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
{
}

// A null ansiText leaves m_str null.
CComBSTR::CComBSTR(const char* ansiText)
{
    if (ansiText) {
        const std::u16string wide = Platform::ToWide(ansiText);
        m_str = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
}

CComBSTR& CComBSTR::operator=(const CComBSTR& other)
{
    // The copy is made before Attach frees the old string.
    if (this != std::addressof(other))
        Attach(other.Copy());
    return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept
{
    if (this != std::addressof(other))
        Attach(other.Detach());
    return *this;
}

CComBSTR& CComBSTR::operator=(const OLECHAR* text)
{
    // Only the exact pointer already held is skipped; any other text is copied before the old
    // string is freed.
    if (text != m_str)
        Attach(SysAllocString(text));
    return *this;
}

BSTR* CComBSTR::operator&()
{
    // Requiring an empty string keeps an out argument from overwriting, and so leaking, one this
    // object owns.
    assert(m_str == nullptr);
    return &m_str;
}

BSTR CComBSTR::Copy() const
{
    return m_str ? SysAllocStringLen(m_str, Length()) : nullptr;
}

HRESULT CComBSTR::CopyTo(BSTR* target) const
{
    if (!target)
        return E_POINTER;
    *target = Copy();
    // Only a failed copy of a non-null string is an error; a null string copies to null with S_OK.
    return (m_str && !*target) ? E_OUTOFMEMORY : S_OK;
}

void CComBSTR::Attach(BSTR text)
{
    // Attaching the string already held does nothing, so it is not freed from under this object.
    if (text != m_str) {
        SysFreeString(m_str);
        m_str = text;
    }
}

BSTR CComBSTR::Detach()
{
    BSTR text = m_str;
    m_str = nullptr;
    return text;
}

void CComBSTR::Empty()
{
    SysFreeString(m_str);
    m_str = nullptr;
}

HRESULT CComBSTR::Append(const OLECHAR* text, int length)
{
    if (length < 0 || (length > 0 && !text))
        return E_INVALIDARG;
    // Appending nothing keeps a non-null string; on a null one it goes on and allocates an empty
    // string.
    if (length == 0 && m_str)
        return S_OK;
    const UINT old = Length();
    // Written as a subtraction so that old + length cannot overflow UINT.
    if (static_cast<UINT>(length) > kMaxLength - old)
        return E_OUTOFMEMORY;
    BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
    if (!joined)
        return E_OUTOFMEMORY;
    if (old)
        std::memcpy(joined, m_str, old * sizeof(OLECHAR));
    if (length)
        std::memcpy(joined + old, text, static_cast<size_t>(length) * sizeof(OLECHAR));
    // The old string is freed only after the joined one is built, so any failure leaves it
    // unchanged.
    Attach(joined);
    return S_OK;
}

HRESULT CComBSTR::Append(const OLECHAR* text)
{
    // A null text is appended as the empty string.
    return Append(text, static_cast<int>(std::char_traits<char16_t>::length(text ? text : u"")));
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& other)
{
    // The HRESULT is dropped; a failed append leaves the string as it was.
    Append(other);
    return *this;
}
