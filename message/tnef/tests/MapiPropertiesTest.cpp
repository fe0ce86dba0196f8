/*
 * Tests of the MAPI property list model. Each test builds a little-endian property list with
 * ByteWriter, parses it into a KvTnefAttribMapiProps, looks properties up by id or index, and
 * encodes the list again with ToRawData. Most tests compare that encoding with the input byte for
 * byte. The helpers in the anonymous namespace wrap bytes as raw data, encode a list back to a
 * Bytes vector, capture the text of a failed parse and build a one-property list. The date test
 * changes the process time zone and restores it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/KvException.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/OleDate.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

namespace {

// PS_PUBLIC_STRINGS and PSETID_Common as they lie in a stream.
const Bytes kGuidBytes = {0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The braced text form of kGuidBytes that tag texts are expected to show. Its first three groups
// are the first eight bytes read little-endian, for example 29 03 02 00 giving 00020329.
const char kGuidText[] = "{00020329-0000-0000-C000-000000000046}";

CRefCountPtr<KvTnefRawData> Data(const Bytes& bytes)
{
    // The size is narrowed to DWORD, which is enough for the small inputs these tests build.
    return new KvTnefRawData(bytes.data(), static_cast<DWORD>(bytes.size()));
}

Bytes Encode(const KvTnefAttribMapiProps& list)
{
    // The encoding is turned into a Bytes vector so that EXPECT_EQ can compare it with the input
    // and print both on a mismatch.
    const CRefCountPtr<KvTnefRawData> data = list.ToRawData();
    return Bytes(data->GetData(), data->GetData() + data->GetSize());
}

CStringA ParseError(const Bytes& bytes)
{
    // Returns the exception's text when the constructor throws. A list that parses returns "no
    // error", so the case fails on its text check instead of passing silently. Other exception
    // types are not caught and leave the test.
    try {
        KvTnefAttribMapiProps list(Data(bytes));
    } catch (const Error::KvExceptionText& e) {
        // The thrown exception names no source file of its own; the inner file and line are part
        // of the text, which the error test checks.
        EXPECT_EQ(e.GetSourceFile(), "");
        return e.GetErrorText();
    }
    return "no error";
}

// A list of one property: count 1, tag, then the given bytes.
Bytes One(WORD type, WORD id, const Bytes& rest)
{
    // The rest holds the value bytes exactly as a stream would carry them, padding included.
    return ByteWriter().U32(1).U16(type).U16(id).Append(rest).bytes();
}

}  // namespace

// Every type the model knows reads and writes back byte for byte, padding
// included, and the fixed types take their padded room.
TEST(MapiPropertiesTest, EverySupportedTypeRoundTripsExactly)
{
    ByteWriter w;
    DWORD count = 0;
    // Each call appends one tagged property and counts it, so that the count written at the front
    // matches.
    auto add = [&](WORD type, WORD id, const Bytes& value) {
        w.U16(type).U16(id).Append(value);
        ++count;
    };
    // The two-byte types carry their value in two bytes followed by two bytes of padding, here
    // 0x1234 stored as 34 12.
    add(PT_I2, 0x0001, {0x34, 0x12, 0, 0});
    add(PT_BOOLEAN, 0x0002, {0x01, 0x00, 0, 0});
    add(PT_LONG, 0x0003, {0x78, 0x56, 0x34, 0x12});
    add(PT_R4, 0x0004, {0x00, 0x00, 0x80, 0x3F});
    // The eight-byte types have no padding. Each id is offset by its type, so every property can
    // be found by its id.
    for (WORD type : {PT_DOUBLE, PT_CURRENCY, PT_APPTIME, PT_I8, PT_SYSTIME})
        add(type, WORD(0x0100 + type), {1, 2, 3, 4, 5, 6, 7, 8});
    for (WORD type : {PT_STRING8, PT_UNICODE, PT_BINARY})
        for (DWORD n = 0; n < 8; ++n) {
            ByteWriter value;
            value.U32(1).U32(n);
            // Lengths 0 to 7 cover every amount of padding. For n = 5, (4 - 5 % 4) % 4 gives 3
            // zero bytes; for n = 4 it gives none.
            for (DWORD i = 0; i < n; ++i)
                value.U8(BYTE('a' + i));
            value.Zeros((4 - n % 4) % 4);
            add(type, WORD(0x2000 + type + n), value.bytes());
        }
    // The count goes in front only after every property has been added.
    const Bytes input = ByteWriter().U32(count).Append(w.bytes()).bytes();

    const KvTnefAttribMapiProps list(Data(input));
    ASSERT_EQ(list.GetCount(), count);
    EXPECT_EQ(Encode(list), input);
    // Only the low 16 bits are checked when a PT_I2 is read through GetLong.
    EXPECT_EQ(list.Find(0x0001)->GetContent()->GetLong() & 0xFFFF, 0x1234);
    EXPECT_EQ(list.Find(0x0003)->GetContent()->GetLong(), 0x12345678);
    EXPECT_EQ(list.Find(0x0003)->GetTag().GetType(), PT_LONG);
    // The bytes 1 to 8 read little-endian give 0x0807060504030201.
    EXPECT_EQ(list.Find(0x0100 + PT_I8)->GetContent()->GetI8(), 0x0807060504030201);
    // The byte count is the string length of 5, without its 3 padding bytes.
    EXPECT_EQ(list.Find(0x2000 + PT_BINARY + 5)->GetContent()->GetByteCount(), 5u);
}

TEST(MapiPropertiesTest, StringValuesWrittenWithCountOneAndZeroPadding)
{
    // A count other than 1 and non-zero padding are read, and written back
    // in the standard form.
    const Bytes input = One(PT_BINARY, 0x1013, ByteWriter().U32(7).U32(3).Text("abc").U8(0xEE).bytes());
    const KvTnefAttribMapiProps list(Data(input));
    // The value count of 7 is written as 1 and the 0xEE padding byte as 0. The length stays 3,
    // followed by one padding byte.
    EXPECT_EQ(Encode(list), One(PT_BINARY, 0x1013, ByteWriter().U32(1).U32(3).Text("abc").U8(0).bytes()));
}

TEST(MapiPropertiesTest, NamedPropertiesByKindAndNameLength)
{
    // Kind 0: a numeric id.
    const Bytes numeric = One(PT_BOOLEAN, 0x8001, ByteWriter().Append(kGuidBytes).U32(0).U32(0x8233).U16(1).U16(0).bytes());
    // Kind 1, an even number of characters: 2 padding bytes follow the name.
    const Bytes even =
        ByteWriter().U32(2)
            .U16(PT_LONG).U16(0x8002).Append(kGuidBytes).U32(1).U32(6).U16('a').U16('b').U16(0).U16(0).U32(7)
            .U16(PT_LONG).U16(0x0003).U32(9)
            .bytes();
    // Kind 1, an odd number of characters: no padding.
    const Bytes odd = One(PT_LONG, 0x8003, ByteWriter().Append(kGuidBytes).U32(1).U32(8).U16('x').U16('y').U16('z').U16(0).U32(5).bytes());
    // Another kind is read and written like a name.
    const Bytes other = One(PT_LONG, 0x8004, ByteWriter().Append(kGuidBytes).U32(5).U32(4).U16('q').U16(0).U32(5).bytes());

    // Each kind must re-encode exactly, including the padding that follows the name.
    for (const Bytes& input : {numeric, even, odd, other}) {
        const KvTnefAttribMapiProps list(Data(input));
        EXPECT_EQ(Encode(list), input);
    }
    // A second, ordinary property follows the named one. If the padding after the name were
    // skipped wrongly, its value would not read as 9.
    const KvTnefAttribMapiProps evenList(Data(even));
    EXPECT_EQ(evenList.GetProperty(0)->GetTag().GetNamedSpec().GetName(), CStringW(u"ab"));
    EXPECT_EQ(evenList.GetProperty(0)->GetContent()->GetLong(), 7);
    EXPECT_EQ(evenList.GetProperty(1)->GetContent()->GetLong(), 9);

    // The numeric id and the type are printed in hex without leading zeros, so PT_BOOLEAN shows as
    // "b".
    EXPECT_EQ(KvTnefAttribMapiProps(Data(numeric)).GetProperty(0)->GetTag().GetText(),
              CStringA("Named property ID: 8233, GUID: ") + kGuidText + ". Type: b");
    EXPECT_EQ(KvTnefAttribMapiProps(Data(odd)).GetProperty(0)->GetTag().GetText(),
              CStringA("Named property Name: xyz, GUID: ") + kGuidText + ". Type: 3");
    // Kind 5 gets a generic text with neither its name nor its GUID.
    EXPECT_EQ(KvTnefAttribMapiProps(Data(other)).GetProperty(0)->GetTag().GetText(),
              "Named property of unknown type.. Type: 3");

    // A name without its terminator ends with its bytes.
    const Bytes unterminated =
        One(PT_LONG, 0x8005, ByteWriter().Append(kGuidBytes).U32(1).U32(4).U16('n').U16('o').U32(1).bytes());
    // A name length of 4 covers only 'n' and 'o'. The name ends at that length even though no zero
    // word follows.
    EXPECT_EQ(KvTnefAttribMapiProps(Data(unterminated)).GetProperty(0)->GetTag().GetNamedSpec().GetName(),
              CStringW(u"no"));
}

TEST(MapiPropertiesTest, UnreadableListsFailWithTheirTexts)
{
    struct Case {
        const char* what;
        Bytes input;
        const char* textStart;
        const char* innerFile;
    };
    // Worked lengths: 0x7FFFFFF0 is 2147483632 against the 2 bytes of 'a', and 0xFFFFFFFF is
    // 4294967295 against the trailing 4 bytes. A count of 2 with only one property present makes
    // the missing second one appear as id 0 of type 0. Only the start of each text is compared.
    const Case cases[] = {
        {"multi-valued string", One(PT_MV_STRING8, 0x1234, ByteWriter().U32(1).U32(2).Text("a").U8(0).bytes()),
         "Error deserializing MAPI property 'Simple property: 1234 Type: 101e'. Error: Usuported MAPI property "
         "type. 101e. Cannot deserialize this property., ",
         "MapiPropertyContent.cpp"},
        {"object", One(PT_OBJECT, 0x3701, ByteWriter().U32(1).U32(0).bytes()),
         "Error deserializing MAPI property 'Simple property: 3701 Type: d'. Error: Usuported MAPI property type. "
         "d. Cannot deserialize this property., ",
         "MapiPropertyContent.cpp"},
        {"named multi-valued",
         One(0x101F, 0x8010,
             ByteWriter().Append(kGuidBytes).U32(1).U32(18).Text(std::string("K\0e\0y\0w\0o\0r\0d\0s\0\0\0", 18)).Zeros(2).bytes()),
         "Error deserializing MAPI property 'Named property Name: Keywords, GUID: {00020329-0000-0000-C000-"
         "000000000046}. Type: 101f'. Error: Usuported MAPI property type. 101f. ",
         "MapiPropertyContent.cpp"},
        {"more announced than there",
         ByteWriter().U32(2).U16(PT_LONG).U16(3).U32(1).bytes(),
         "Error deserializing MAPI property 'Simple property: 0 Type: 0'. Error: Usuported MAPI property type. 0. ",
         "MapiPropertyContent.cpp"},
        {"string longer than the data", One(PT_UNICODE, 0x0037, ByteWriter().U32(1).U32(0x7FFFFFF0).U16('a').bytes()),
         "Error deserializing MAPI property 'Simple property: 37 Type: 1f'. Error: MAPI property value length "
         "2147483632 exceeds the 2 bytes left., ",
         "MapiPropertyContent.cpp"},
        {"name longer than the data", One(PT_LONG, 0x8000, ByteWriter().Append(kGuidBytes).U32(1).U32(0xFFFFFFFF).U32(0).bytes()),
         "Error deserializing MAPI property 'Named property Name: , GUID: {00020329-0000-0000-C000-000000000046}. "
         "Type: 3'. Error: Named property name length 4294967295 exceeds the 4 bytes left., ",
         "MapiNamedPropertySpec.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CStringA text = ParseError(c.input);
        // The text must start with the expected message at position 0.
        EXPECT_EQ(text.Find(c.textStart), 0) << text;
        // Then the inner source file and a line number.
        EXPECT_NE(text.Find(CStringA(c.innerFile) + ", "), -1) << text;
        // atoi reads the line number after the last space, which must be positive.
        EXPECT_GT(atoi(text.Mid(text.ReverseFind(' ') + 1)), 0) << text;
    }
}

TEST(MapiPropertiesTest, LookupsAndListEdges)
{
    // The list has four properties, two of which share id 0x0037. It is followed by 33 bytes of
    // text that lie beyond the counted properties.
    const Bytes input = ByteWriter()
                            .U32(4)
                            .U16(PT_UNICODE).U16(0x0037).U32(1).U32(6).U16('a').U16('b').U16(0).Zeros(2)
                            .U16(PT_UNICODE).U16(0x0037).U32(1).U32(4).U16('z').U16(0)
                            .U16(PT_STRING8).U16(0x001A).U32(1).U32(4).Text("IPM").U8(0)
                            .U16(PT_LONG).U16(0x3FDE).U32(1250)
                            .Text("bytes after the count are ignored")
                            .bytes();
    const KvTnefAttribMapiProps list(Data(input));
    ASSERT_EQ(list.GetCount(), 4u);
    // With duplicate ids, Find returns the first property, "ab", not "z".
    EXPECT_EQ(list.Find(0x0037), list.GetProperty(0));
    EXPECT_FALSE(list.Find(0x0E1D));

    CStringW text = u"untouched";
    EXPECT_TRUE(list.GetStringProperty(0x0037, text));
    EXPECT_EQ(text, CStringW(u"ab"));
    text = u"untouched";
    // GetStringProperty matches only PT_UNICODE. For PT_STRING8 and PT_LONG it returns false and
    // leaves the output as it was.
    EXPECT_FALSE(list.GetStringProperty(0x001A, text));
    EXPECT_FALSE(list.GetStringProperty(0x3FDE, text));
    EXPECT_EQ(text, CStringW(u"untouched"));
    DWORD value = 7;
    EXPECT_TRUE(list.GetLongProperty(0x3FDE, value));
    EXPECT_EQ(value, 1250u);
    value = 7;
    // GetLongProperty refuses a Unicode property and leaves the value at 7.
    EXPECT_FALSE(list.GetLongProperty(0x0037, value));
    EXPECT_EQ(value, 7u);

    const Bytes encoded = Encode(list);
    // The 33 trailing bytes are not kept in the encoding.
    EXPECT_EQ(encoded, Bytes(input.begin(), input.end() - 33));

    // A count of 0 with an extra byte, and input with no bytes at all, both encode as a zero
    // count.
    EXPECT_EQ(Encode(KvTnefAttribMapiProps(Data({0, 0, 0, 0, 0xAA}))), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Encode(KvTnefAttribMapiProps(Data({}))), (Bytes{0, 0, 0, 0}));
}

// The contents the rewriter builds encode as MAPI clients expect.
TEST(MapiPropertiesTest, BuiltPropertiesEncode)
{
    KvTnefAttribMapiProps list;
    // A tag is the id in its high word and the type in its low word. Both the LONG and the DWORD
    // constructor yield PT_LONG.
    list.Add(new CMapiPropertyValue(CMapiPropertyTag(0x0E200003u), new CMapiPropertyContent(LONG(513))));
    list.Add(new CMapiPropertyValue(CMapiPropertyTag(0x370B0003u), new CMapiPropertyContent(DWORD(0xFFFFFFFF))));
    // "a.png" becomes UTF-16 with a terminator: 6 characters times 2 gives 12 bytes, already a
    // multiple of 4, so no padding follows.
    list.Add(new CMapiPropertyValue(CMapiPropertyTag(0x3001001Fu), new CMapiPropertyContent(CStringW(u"a.png"))));
    list.Add(new CMapiPropertyValue(CMapiPropertyTag(0x7FFE000Bu), new CMapiPropertyContent(true)));
    const CRefCountPtr<CMapiPropertyContent> html(new CMapiPropertyContent());
    // Six binary bytes are followed by 2 bytes of padding, as the expected bytes show.
    html->SetBinary(new KvTnefRawData(reinterpret_cast<const BYTE*>("<html>"), 6));
    list.Add(new CMapiPropertyValue(CMapiPropertyTag(0x10130102u), html));

    const Bytes expected = ByteWriter()
                               .U32(5)
                               .U16(PT_LONG).U16(0x0E20).U32(513)
                               .U16(PT_LONG).U16(0x370B).U32(0xFFFFFFFF)
                               .U16(PT_UNICODE).U16(0x3001).U32(1).U32(12)
                               .Text(std::string("a\0.\0p\0n\0g\0\0\0", 12))
                               .U16(PT_BOOLEAN).U16(0x7FFE).U16(1).U16(0)
                               .U16(PT_BINARY).U16(0x1013).U32(1).U32(6).Text("<html>").Zeros(2)
                               .bytes();
    EXPECT_EQ(Encode(list), expected);

    // SetUnicode replaces the text; SetBinary keeps the type.
    list.Find(0x3001)->GetContent()->SetUnicode(u"longer.jpeg");
    // "longer.jpeg" is 11 characters plus the terminator, times 2 bytes: 24.
    EXPECT_EQ(list.Find(0x3001)->GetContent()->GetByteCount(), 24u);
    const CRefCountPtr<CMapiPropertyContent> string8(new CMapiPropertyContent());
    string8->SetType(PT_STRING8);
    // The type is set first; SetBinary then keeps PT_STRING8 instead of setting binary.
    string8->SetBinary(new KvTnefRawData(reinterpret_cast<const BYTE*>("x"), 2));
    EXPECT_EQ(string8->GetType(), PT_STRING8);
}

// MAPI times are UTC; the OLE dates the system makes are local time.
TEST(MapiPropertiesTest, DateContentIsUtcFileTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // Central European time, two hours ahead of UTC in July, so 12:00 local should become 10:00
    // UTC.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    double local = 0;
    ASSERT_TRUE(OleDate::FromSystemTime(SYSTEMTIME{2024, 7, 0, 1, 12, 0, 0, 0}, local));
    // Given a second argument of 0, the content is a PT_SYSTIME FILETIME in UTC. Given 1, as the
    // check below shows, the value is 0.
    const CMapiPropertyContent content(local, 0);
    FILETIME expected{};
    ASSERT_TRUE(OleDate::ToFileTime(SYSTEMTIME{2024, 7, 0, 1, 10, 0, 0, 0}, expected));
    EXPECT_EQ(content.GetType(), PT_SYSTIME);
    EXPECT_EQ(uint64_t(content.GetI8()), uint64_t(expected.dwHighDateTime) << 32 | expected.dwLowDateTime);
    EXPECT_EQ(CMapiPropertyContent(local, 1).GetI8(), 0);
    // The previous TZ, or its absence, is restored so that later tests see the usual zone.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
