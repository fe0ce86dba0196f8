// The root of every COM interface and how an interface names its identifier.
//
// Interfaces are structs of pure virtual functions with no virtual destructor,
// so their slots are exactly the declared ones in the declared order, and each
// derives from exactly one interface (IUnknown at the root): a pointer to an
// interface is then also a pointer to each of its bases.
//
//   struct IFoo : IUnknown { virtual HRESULT Bar() = 0; };
//   KV_DECLARE_IID(IFoo, "{12345678-1234-1234-1234-123456789ABC}")
//
// declares `IID_IFoo`, and `__uuidof(IFoo)` gives it (in any namespace).
#pragma once

#include "platform/win32/Guid.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"

// Exported by kvcom; types whose identity must cross module boundaries.
#define KV_COM_API __attribute__((visibility("default")))
// One copy per module (library or program) that compiles it, never shared
// with another module: module lock counts and the classes that use them.
#define KV_COM_LOCAL __attribute__((visibility("hidden")))

namespace Com {

consteval int LiteralHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw "not a hex digit in a GUID literal";
}

consteval unsigned long long LiteralHex(const char* s, int from, int digits)
{
    unsigned long long value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + static_cast<unsigned>(LiteralHexDigit(s[from + i]));
    return value;
}

// A GUID from its registry text at compile time, with or without braces.
template <size_t N>
consteval GUID GuidFromLiteral(const char (&text)[N])
{
    static_assert(N == 37 || N == 39, "a GUID literal is XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, braces optional");
    const char* s = text + (N == 39 ? 1 : 0);
    if (N == 39 && (text[0] != '{' || text[37] != '}'))
        throw "unbalanced braces in a GUID literal";
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "misplaced '-' in a GUID literal";
    GUID guid{};
    guid.Data1 = static_cast<DWORD>(LiteralHex(s, 0, 8));
    guid.Data2 = static_cast<WORD>(LiteralHex(s, 9, 4));
    guid.Data3 = static_cast<WORD>(LiteralHex(s, 14, 4));
    guid.Data4[0] = static_cast<BYTE>(LiteralHex(s, 19, 2));
    guid.Data4[1] = static_cast<BYTE>(LiteralHex(s, 21, 2));
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<BYTE>(LiteralHex(s, 24 + 2 * i, 2));
    return guid;
}

}  // namespace Com

// Declares IID_<Interface> and makes __uuidof(Interface) find it. The lookup
// takes Interface** so that an interface without its own declaration does not
// silently get the identifier of its base.
#define KV_DECLARE_IID(Interface, text)                                       \
    inline constexpr IID IID_##Interface = ::Com::GuidFromLiteral(text);      \
    constexpr const IID& KvIidOf(Interface**) { return IID_##Interface; }

#define __uuidof(Interface) KvIidOf(static_cast<Interface**>(nullptr))

// A named GUID constant (class identifiers and the like).
#define KV_DEFINE_GUID(name, text) inline constexpr GUID name = ::Com::GuidFromLiteral(text)

struct KV_COM_API IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects go away through Release, never through an interface pointer.
    ~IUnknown() = default;
};
KV_DECLARE_IID(IUnknown, "{00000000-0000-0000-C000-000000000046}")

struct KV_COM_API IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
KV_DECLARE_IID(IClassFactory, "{00000001-0000-0000-C000-000000000046}")

namespace Com {
// Makes an object of a class: the class factory's CreateInstance, as a function.
using CreatorFunc = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);
}  // namespace Com
