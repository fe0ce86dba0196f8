/*
 * Tests the value types: BSTR layout and allocation limits, CComBSTR copying, appending and ANSI
 * conversion, and CComVariant ownership of strings and interface references. Further tests cover
 * compile-time GUID literals, and per-thread error information that can be taken out only once.
 * ErrorInfo depends on the ANSI code page that the Bstr test leaves set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/com/Com.h"
#include "platform/win32/CodePage.h"

namespace {

TEST(Bstr, IsLengthPrefixedUtf16KeepingZeros)
{
    const char16_t text[] = u"a\0\u0142\U0001F600";  // a, zero, l with stroke, a surrogate pair
    // Five UTF-16 units: a, zero, ł and the two halves of the surrogate pair. That gives 10 bytes,
    // stored as a 32-bit byte count just before the returned pointer, and the embedded zero does
    // not end the string.
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 10u);
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    EXPECT_EQ(std::u16string_view(s, 5), std::u16string_view(text, 5));
    EXPECT_EQ(s[5], u'\0');
    SysFreeString(s);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A null source with a length gives that many zero units.
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(std::u16string_view(zeros, 3), std::u16string_view(u"\0\0\0", 3));
    SysFreeString(zeros);
    // 0x7FFFFFFF units is about 4 GiB of bytes, which cannot fit the 32-bit byte-length prefix.
    EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFF), nullptr);  // refused, not overflowed
}

TEST(Bstr, HolderCopiesAppendsAndConvertsAnsi)
{
    // Must come before the ANSI constructor, which converts through the current code page.
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    CComBSTR polish("\xB3\xF3\x64\x9F");  // "łódź" in code page 1250
    EXPECT_EQ(polish.View(), u"\u0142\u00F3d\u017A");
    CComBSTR copy = polish;
    EXPECT_NE(copy.m_str, polish.m_str);
    EXPECT_TRUE(copy == polish);
    EXPECT_EQ(copy.Append(u" x"), S_OK);
    EXPECT_EQ(copy.View(), u"\u0142\u00F3d\u017A x");
    CComBSTR empty;
    EXPECT_TRUE(!empty);
    EXPECT_TRUE(empty == u"");
    BSTR out = nullptr;
    EXPECT_EQ(polish.CopyTo(&out), S_OK);
    EXPECT_EQ(std::u16string_view(out, SysStringLen(out)), polish.View());
    SysFreeString(out);
    CComBSTR moved(std::move(copy));
    EXPECT_EQ(copy.m_str, nullptr);
    // Four letters plus " x" give 6 units; the moved-from holder keeps no string.
    EXPECT_EQ(moved.Length(), 6u);
}

// Never deletes itself and starts at 1 for its stack owner. The test can therefore read `count` to
// see exactly how many references variants add and drop.
class CountingUnknown : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    ULONG count = 1;
};

TEST(Variant, CopiesOwnValuesAndClearsThem)
{
    CComVariant number(180);
    EXPECT_EQ(number.vt, VT_I4);
    EXPECT_EQ(number.lVal, 180);
    CComVariant yes(true), no(false);
    EXPECT_EQ(yes.vt, VT_BOOL);
    EXPECT_EQ(yes.boolVal, -1);
    EXPECT_EQ(no.boolVal, 0);
    // An unsigned literal selects the ULONG constructor, giving VT_UI4 rather than VT_I4.
    CComVariant unsignedNumber(0xFFFFFFFFu);
    EXPECT_EQ(unsignedNumber.vt, VT_UI4);

    CComVariant text(u"KvOrdanza");
    CComVariant copy(text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::u16string_view(copy.bstrVal), u"KvOrdanza");

    CountingUnknown object;
    {
        CComVariant held(static_cast<IUnknown*>(&object));
        // The constructor added one reference to the owner's 1.
        EXPECT_EQ(object.count, 2u);
        VARIANT plain;
        VariantInit(&plain);
        EXPECT_EQ(VariantCopy(&plain, &held), S_OK);
        EXPECT_EQ(object.count, 3u);
        EXPECT_EQ(VariantClear(&plain), S_OK);
        EXPECT_EQ(plain.vt, VT_EMPTY);
        EXPECT_EQ(object.count, 2u);
        // Assignment goes through VariantCopy, which clears the held interface first and so
        // releases its reference.
        held = text;  // replacing the value releases the reference
        EXPECT_EQ(object.count, 1u);
    }

    VARIANT unknownType;
    VariantInit(&unknownType);
    unknownType.vt = 0x4003;  // a by-reference type, not known here
    EXPECT_EQ(VariantClear(&unknownType), E_INVALIDARG);
    // The source's tag is rejected before the target is cleared, so `copy` keeps its string.
    EXPECT_EQ(VariantCopy(&copy, &unknownType), E_INVALIDARG);
    EXPECT_EQ(copy.vt, VT_BSTR);  // the target is left as it was
}

TEST(Guid, LiteralsParseAtCompileTime)
{
    // The literals are parsed in constant expressions. Braces are optional and hex digits may be
    // either case, as the equal results show.
    constexpr GUID braced = Com::GuidFromLiteral("{00020400-0000-0000-C000-000000000046}");
    constexpr GUID bare = Com::GuidFromLiteral("00020400-0000-0000-c000-000000000046");
    static_assert(braced.Data1 == 0x00020400 && braced.Data4[0] == 0xC0 && braced.Data4[7] == 0x46);
    EXPECT_EQ(braced, bare);
    EXPECT_EQ(__uuidof(IDispatch), braced);
    EXPECT_EQ(Platform::GuidToString(__uuidof(IStream)), "{0000000C-0000-0000-C000-000000000046}");
}

TEST(ErrorInfo, TravelsThroughTheThreadsSlotOnce)
{
    // The description is converted from ANSI, so the expected "ł" relies on code page 1250 from
    // the earlier test.
    EXPECT_EQ(Com::ReportError(E_INVALIDARG, "Bad \xB3 argument", "KvTest"), E_INVALIDARG);
    // Another thread has its own slot.
    std::thread([] {
        // Seeded with a non-null value; S_FALSE with null shows this thread's slot was never
        // filled.
        IErrorInfo* info = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
        EXPECT_EQ(info, nullptr);
    }).join();

    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    const _com_error error(E_INVALIDARG, info);  // takes the reference over
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_EQ(error.Description(), CStringW(u"Bad \u0142 argument"));
    EXPECT_EQ(error.Source(), CStringW(u"KvTest"));
    EXPECT_STREQ(error.ErrorMessage(), "The parameter is incorrect.");
    const _com_error copy = error;
    EXPECT_EQ(copy.Description(), error.Description());
    // The first GetErrorInfo emptied the slot, so a second call finds nothing.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);  // taken out once

    EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x8004FFFFu)).ErrorMessage(), "Unknown error 0x8004FFFF");
    EXPECT_EQ(_com_error(E_FAIL).Description(), CStringW());
    EXPECT_THROW(Com::ThrowIfFailed(E_POINTER), _com_error);
    // S_FALSE counts as success, so no exception is thrown.
    EXPECT_NO_THROW(Com::ThrowIfFailed(S_FALSE));
}

}  // namespace
