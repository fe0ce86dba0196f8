/*
 * Tests the byte image that KvADQueryResultset and its value kinds save and load. It covers exact
 * images, round trips that must reproduce the same bytes, case-insensitive attribute names, the
 * text form of each value kind and time conversion. It also checks that empty, damaged, truncated
 * and randomly mutated images still load. Each image is written to a KvMemoryArchive, rewound and
 * read into a fresh object. ArchiveOf refills one archive so many inputs can be fed through it,
 * and mutated images go through the fuzz entry point.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "rules/ad/CPropertyNamesContainer.h"
#include "rules/ad/KvADQueryResultset.h"
#include "rules/ad/KvADValueBinary.h"
#include "rules/ad/KvADValueInteger.h"
#include "rules/ad/KvADValueString.h"
#include "rules/ad/tests/support/AdValues.h"
#include "rules/ad/KvADValueTime.h"

using namespace AD;
using AdTest::Strings;

// Declared with C linkage so this test can drive the fuzz entry directly. MutatedImagesLoad
// expects it to return 0 for every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<BYTE> Bytes(const KvMemoryArchive& archive)
{
    return std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize());
}

// Free drops whatever the archive held before, so one archive can be reused across cases. Rewind
// moves reading back to the start, and the archive is returned so it can go straight into Load.
KvMemoryArchive& ArchiveOf(KvMemoryArchive& archive, const std::vector<BYTE>& bytes)
{
    archive.Free();
    archive.WriteBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
    archive.Rewind();
    return archive;
}


}  // namespace

TEST(KvADQueryResultset, CacheBytesOfOneStringAttributeMatchTheKnownImage)
{
    // Every int here is a size of 4 plus four value bytes. The name is narrow and the element is
    // wide. That gives 5×8 + 7 + 11 = 58 bytes.
    const std::vector<BYTE> expected = {
        0x04, 0, 0, 0, 0x01, 0, 0, 0,                  // version
        0x04, 0, 0, 0, 0x01, 0, 0, 0,                  // attribute count
        0x01, 0x02, 0, 0, 0, 'c', 'n',                 // name
        0x04, 0, 0, 0, 0x01, 0, 0, 0,                  // type id: string
        0x04, 0, 0, 0, 0x01, 0, 0, 0,                  // value version
        0x04, 0, 0, 0, 0x01, 0, 0, 0,                  // element count
        0x01, 0x03, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};  // element
    KvADQueryResultset set;
    set.SetValue("cn", Strings({u"abc"}));
    KvMemoryArchive archive;
    set.Save(archive);
    ASSERT_EQ(58u, archive.GetSize());
    EXPECT_EQ(expected, Bytes(archive));

    KvADQueryResultset back;
    archive.Rewind();
    back.Load(archive);
    // Looking up "CN" finds the attribute saved as "cn".
    EXPECT_EQ(u"abc", back.GetValue("CN")->ToString());
}

// Every attribute the user record asks for, in every kind, and back.
TEST(KvADQueryResultset, RecordWithEveryFieldRoundTripsByteForByte)
{
    std::vector<KvADPropertyName> fields;
    CPropertyNamesContainer::GetInstance().GetPropertyNames(fields);
    ASSERT_EQ(42u, fields.size());

    KvADQueryResultset set;
    int n = 0;
    for (const KvADPropertyName& field : fields) {
        const CStringW text(field.GetAttributeName() + " value");
        // Every listed attribute gets two strings, its name plus " value" and a second string
        // padded with spaces.
        set.SetValue(field.GetAttributeName(), Strings({text.GetString(), u"  second  "}));
        ++n;
    }
    auto* guid = new KvADValueBinary();
    const BYTE guidBytes[16] = {0x0A, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    guid->Add(guidBytes, sizeof(guidBytes));
    set.SetValue("objectGUID", KvADValuePtr(guid));
    auto* group = new KvADValueInteger();
    group->Add(513);
    group->Add(-2);
    set.SetValue("primaryGroupID", KvADValuePtr(group));
    auto* changed = new KvADValueTime();
    changed->Add(0);
    changed->Add(1700000000);
    set.SetValue("whenChanged", KvADValuePtr(changed));
    // SetValue replaces an attribute of the same name. Four names are added here but the count
    // reaches only 45, not 46, so exactly one of them was already in the 42 and was replaced.
    set.SetValue("%%Domain%%", Strings({u"corp.com"}));

    KvMemoryArchive first;
    set.Save(first);
    KvADQueryResultset back;
    first.Rewind();
    back.Load(first);
    EXPECT_TRUE(first.IsAtEnd());
    // The names come back in the same order they had when saved.
    EXPECT_EQ(set.GetAttributeNames(), back.GetAttributeNames());
    EXPECT_EQ(45, back.GetCount());
    // Binary text is two uppercase hex digits per byte. The lookup by "objectguid" also shows that
    // case is ignored.
    EXPECT_EQ(u"0AFF0102030405060708090A0B0C0D0E", back.GetValue("objectguid")->ToString());
    // Elements are joined with " ;". A negative integer keeps its sign.
    EXPECT_EQ(u"513 ;-2", back.GetValue("primaryGroupID")->ToString());
    // The padded second string comes back trimmed to "second".
    EXPECT_EQ(u"givenName value ;second", back.GetValue("givenName")->ToString());

    KvMemoryArchive second;
    back.Save(second);
    // Saving the loaded record must give exactly the bytes it was loaded from.
    EXPECT_EQ(Bytes(first), Bytes(second));
}

TEST(KvADQueryResultset, NamesIgnoreCase)
{
    KvADQueryResultset set;
    set.SetValue("mail", Strings({u"a@x.com"}));
    EXPECT_EQ(u"a@x.com", set.GetValue("MAIL")->ToString());
    // "Mail" names the same attribute as "mail", so its value is replaced rather than added.
    set.SetValue("Mail", Strings({u"b@x.com"}));
    EXPECT_EQ(1, set.GetCount());
    EXPECT_EQ(u"b@x.com", set.GetValue("mail")->ToString());
    EXPECT_TRUE(set.GetValue("cn").IsNull());

    auto* number = new KvADValueInteger();
    number->Add(1);
    set.SetValue("primaryGroupID", KvADValuePtr(number));
    // GetStringValue yields null when the attribute holds a kind other than string.
    EXPECT_TRUE(set.GetStringValue("primaryGroupID").IsNull());
    EXPECT_FALSE(set.GetStringValue("MAIL").IsNull());
}

TEST(KvADValue, ElementsSurviveTheByteFormWithTheirKnownLosses)
{
    // A zero unit cuts a string; a zero-length binary element is dropped;
    // time 0 is stored as the int 0.
    auto* text = new KvADValueString();
    // The zero unit sits at index 2, so this element reads back as u"ab".
    text->Add(CStringW(std::u16string(u"ab\0cd", 5)));
    // An empty string element is kept; it reads back as the second of two elements.
    text->Add(u"");
    auto* binary = new KvADValueBinary();
    // The empty byte array is dropped on the way through, so only the one-byte element comes back.
    binary->Add(KvByteArrayPtr(new KvSimpleArrayT<BYTE>()));
    const BYTE one = 0x7F;
    binary->Add(&one, 1);
    auto* time = new KvADValueTime();
    time->Add(0);
    KvADQueryResultset set;
    set.SetValue("s", KvADValuePtr(text));
    set.SetValue("b", KvADValuePtr(binary));
    set.SetValue("t", KvADValuePtr(time));

    KvMemoryArchive archive;
    set.Save(archive);
    KvADQueryResultset back;
    archive.Rewind();
    back.Load(archive);

    const auto strings = back.GetStringValue("s");
    ASSERT_EQ(2u, strings->GetElements().size());
    EXPECT_EQ(u"ab", strings->GetElements()[0]);
    EXPECT_EQ(u"", strings->GetElements()[1]);
    const auto* bytes = static_cast<KvADValueBinary*>(back.GetValue("b").Get());
    ASSERT_EQ(1u, bytes->GetElements().size());
    EXPECT_EQ(u"7F", bytes->ToString());
    EXPECT_EQ(0, static_cast<KvADValueTime*>(back.GetValue("t").Get())->GetElements().at(0));

    // The time 0 element is the int 0 in the bytes.
    KvMemoryArchive timeBody;
    KvADValueTime zero;
    zero.Add(0);
    zero.Save(timeBody);
    // A value saved on its own carries no type id. It is the value version 1, the element count 1,
    // then the element as the int 0.
    const std::vector<BYTE> expected = {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, Bytes(timeBody));
}

TEST(KvADValue, TextForms)
{
    // Elements are trimmed and blank ones are skipped. The rest are joined with " ;", so all-blank
    // input, like an empty value, gives "".
    EXPECT_EQ(u"a ;b", Strings({u"  a ", u"", u"b"})->ToString());
    EXPECT_EQ(u"", Strings({u"  ", u"\t"})->ToString());
    KvADValueInteger numbers;
    numbers.Add(1);
    numbers.Add(-2);
    EXPECT_EQ(u"1 ;-2", numbers.ToString());
    KvADValueBinary bytes;
    const BYTE data[] = {0x0A, 0xFF};
    bytes.Add(data, 2);
    EXPECT_EQ(u"0AFF", bytes.ToString());
    EXPECT_EQ(u"", KvADValueInteger().ToString());
}

TEST(KvADValue, TimeTextIsLocalTimeOfTheDirectoryClock)
{
    // TZ is saved and set to UTC so local time equals the stored seconds. It is restored at the
    // end so later tests keep their zone.
    const char* saved = getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    KvADValueTime time;
    time.Add(0);
    time.Add(1700000000);
    // The format is year.month.day hour:minute with seconds dropped. So 0 reads as 1970.01.01
    // 00:00 and 1700000000 as 2023.11.14 22:13.
    EXPECT_EQ(u"1970.01.01 00:00 ;2023.11.14 22:13", time.ToString());

    SYSTEMTIME st{};
    st.wYear = 2023;
    st.wMonth = 11;
    st.wDay = 14;
    st.wHour = 22;
    st.wMinute = 13;
    st.wSecond = 20;
    int64_t seconds = 0;
    // The conversion back uses the seconds field too, so 22:13:20 gives exactly 1700000000.
    ASSERT_TRUE(KvADValueTime::FromSystemTime(st, seconds));
    EXPECT_EQ(1700000000, seconds);
    // An impossible month is rejected: the call returns false.
    st.wMonth = 13;
    EXPECT_FALSE(KvADValueTime::FromSystemTime(st, seconds));

    if (saved)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(KvADQueryResultset, EmptyAndDamagedBytes)
{
    KvMemoryArchive archive;
    KvADQueryResultset set;
    set.SetValue("cn", Strings({u"old"}));

    // Count 0: empty, and Load cleared what was there.
    archive.WriteInt(1).WriteInt(0);
    archive.Rewind();
    set.Load(archive);
    EXPECT_TRUE(set.IsEmpty());

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int attributes;
    };
    // Each case gives the attribute count that should remain after loading. A failure in an
    // attribute's header loses that attribute and every one after it, while a failure inside its
    // elements keeps the attribute.
    const std::vector<Case> cases = {
        {"no bytes", {}, 0},
        {"huge attribute count, no attributes",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, 0},
        {"unknown type id stops the reading",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 'x', 4, 0, 0, 0, 9, 0, 0, 0,
          1, 1, 0, 0, 0, 'y', 4, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
         0},
        {"huge element count",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 'x', 4, 0, 0, 0, 1, 0, 0, 0,
          4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1, 0, 0, 0, 'a', 0},
         1},
        {"binary element longer than the data",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 'x', 4, 0, 0, 0, 4, 0, 0, 0,
          4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2},
         1},
        {"negative binary element size",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 'x', 4, 0, 0, 0, 4, 0, 0, 0,
          4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
         1},
        {"wide string longer than the data",
         {4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 'x', 4, 0, 0, 0, 1, 0, 0, 0,
          4, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh resultset for each case, so no attribute carries over from one case to the next.
        KvADQueryResultset damaged;
        damaged.Load(ArchiveOf(archive, c.bytes));
        EXPECT_EQ(c.attributes, damaged.GetCount());
    }
}

// Every prefix of a valid image reads without fault and keeps only whole
// attributes or attributes with their elements cut short.
TEST(KvADQueryResultset, EveryPrefixOfAnImageLoads)
{
    KvADQueryResultset set;
    set.SetValue("cn", Strings({u"abc", u"def"}));
    auto* guid = new KvADValueBinary();
    const BYTE bytes[] = {1, 2, 3};
    guid->Add(bytes, 3);
    set.SetValue("objectGUID", KvADValuePtr(guid));
    auto* number = new KvADValueInteger();
    number->Add(7);
    set.SetValue("primaryGroupID", KvADValuePtr(number));
    KvMemoryArchive image;
    set.Save(image);
    const std::vector<BYTE> whole = Bytes(image);

    KvMemoryArchive archive;
    // n runs up to the whole size inclusive, so both the empty image and the complete image are
    // loaded.
    for (size_t n = 0; n <= whole.size(); ++n) {
        KvADQueryResultset back;
        back.Load(ArchiveOf(archive, std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(n))));
        // A prefix can never produce more than the three attributes that were saved.
        EXPECT_LE(back.GetCount(), 3);
    }
}

// Mutated images through the fuzz entry: no fault, no overread (sanitizers),
// and what was read saves and reads back alike.
TEST(KvADQueryResultset, MutatedImagesLoad)
{
    KvADQueryResultset set;
    set.SetValue("cn", Strings({u"abc", u"def"}));
    auto* guid = new KvADValueBinary();
    const BYTE bytes[] = {1, 2, 3, 4};
    guid->Add(bytes, 4);
    set.SetValue("objectGUID", KvADValuePtr(guid));
    auto* times = new KvADValueTime();
    times->Add(86400);
    set.SetValue("whenChanged", KvADValuePtr(times));
    KvMemoryArchive image;
    set.Save(image);
    const std::vector<BYTE> whole = Bytes(image);

    // A fixed seed, so every run applies the same mutations.
    std::mt19937 random(20240601);
    for (int round = 0; round < 2000; ++round) {
        std::vector<BYTE> mutated = whole;
        // Each round changes between one and four bytes.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % mutated.size();
            // About a third of the changes write 0xFF, which turns a length or count byte into a
            // large value.
            mutated[at] = (random() % 3 == 0) ? 0xFF : static_cast<BYTE>(random());
        }
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(mutated.data(), mutated.size()));
    }
}
