/*
 * Checks GUIDs in their registry text form of 38 characters (braces, dashes, upper-case hex) in
 * both widths. It also checks parsing of either case, which leaves the output untouched on
 * failure, and CoCreateGuid, which gives random version-4 GUIDs unless a generator set with
 * SetGuidGeneratorForTests takes their place.
 */
#include <gtest/gtest.h>

#include "platform/win32/Guid.h"
#include "platform/win32/WinError.h"

namespace {
// Data1 to Data3 print as whole numbers and the Data4 bytes print in order, so the text reads like
// this initializer.
constexpr GUID kSample = {0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
constexpr char kSampleText[] = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
}  // namespace

TEST(Guid, RegistryTextFormInBothWidths)
{
    EXPECT_EQ(kSampleText, Platform::GuidToString(kSample));
    EXPECT_EQ(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", Platform::GuidToWideString(kSample));

    char16_t buffer[39];
    // The 38 characters plus the terminator need 39 units, so a buffer of 38 gives 0.
    EXPECT_EQ(39, StringFromGUID2(kSample, buffer, 39));
    EXPECT_EQ(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", std::u16string(buffer));
    EXPECT_EQ(0, StringFromGUID2(kSample, buffer, 38));
}

TEST(Guid, ParsesEitherCaseAndRefusesEverythingElse)
{
    GUID guid = GUID_NULL;
    ASSERT_TRUE(Platform::GuidFromString(kSampleText, guid));
    EXPECT_EQ(kSample, guid);
    guid = GUID_NULL;
    ASSERT_TRUE(Platform::GuidFromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", guid));
    EXPECT_EQ(kSample, guid);

    // The refusals are a missing brace, text after the brace, '+' in place of a dash, a non-hex
    // 'G', and a dash one digit late.
    for (const char* bad : {"", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
                            "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x", "{0A1B2C3D-4E5F-6071+8293-A4B5C6D7E8F9}",
                            "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}", "{0A1B2C3D4-E5F-6071-8293-A4B5C6D7E8F9}"}) {
        // A failed parse must leave the output as it was.
        GUID untouched = kSample;
        EXPECT_FALSE(Platform::GuidFromString(bad, untouched)) << bad;
        EXPECT_EQ(kSample, untouched);
    }
}

TEST(Guid, NewGuidsAreRandomVersion4AndTheSeamReplacesThem)
{
    GUID a, b;
    ASSERT_EQ(S_OK, CoCreateGuid(&a));
    ASSERT_EQ(S_OK, CoCreateGuid(&b));
    EXPECT_NE(a, b);
    // The high nibble of Data3 holds the version (4), and the top two bits of Data4[0] hold the
    // variant (binary 10).
    EXPECT_EQ(0x4000, a.Data3 & 0xF000);
    EXPECT_EQ(0x80, a.Data4[0] & 0xC0);
    // Index 15 is the first digit of Data3: '{' takes index 0, Data1 1 to 8, a dash 9, Data2 10 to
    // 13 and a dash 14.
    EXPECT_EQ('4', Platform::GuidToString(a)[15]);

    Platform::SetGuidGeneratorForTests([] { return kSample; });
    ASSERT_EQ(S_OK, CoCreateGuid(&a));
    EXPECT_EQ(kSample, a);
    // Passing nullptr drops the test generator and brings back random GUIDs.
    Platform::SetGuidGeneratorForTests(nullptr);
    ASSERT_EQ(S_OK, CoCreateGuid(&a));
    EXPECT_NE(kSample, a);
    EXPECT_EQ(E_INVALIDARG, CoCreateGuid(nullptr));
}
