/*
 * Tests of the TNEF attribute encoders and of the OleDate conversions they rest on. Date
 * attributes are checked as seven little-endian words, and the string and rendering-record
 * attributes as their exact bytes. The OLE automation date, SYSTEMTIME, FILETIME and local-to-UTC
 * conversions are checked at their range edges. One test walks the outside samples with a stream
 * copier subclass that collects date attributes, then encodes each date again and compares the
 * bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "message/tnef/KvTnefAttribDate.h"
#include "message/tnef/KvTnefAttribString.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/OleDate.h"
#include "message/tnef/TnefAttribAttachRenderData.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

namespace {

Bytes BytesOf(const CRefCountPtr<KvTnefRawData>& data) { return Bytes(data->GetData(), data->GetData() + data->GetSize()); }

Bytes DateBytes(std::initializer_list<WORD> fields)
{
    // Each field is written as a little-endian word, so seven fields give the 14 bytes of a date
    // attribute.
    ByteWriter w;
    for (WORD f : fields)
        w.U16(f);
    return w.bytes();
}

// Collects the 14-byte date attributes of a stream.
class DateCollector : public KvTnefStreamCopier {
public:
    using KvTnefStreamCopier::KvTnefStreamCopier;
    std::vector<Bytes> dates;

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override
    {
        // Only attributes with 3 in the high word of their id and exactly 14 bytes of data are
        // kept.
        if ((envelope.GetId() >> 16) == 3 && envelope.GetRawData()->GetSize() == 14)
            dates.push_back(BytesOf(envelope.GetRawData()));
    }
};

}  // namespace

TEST(TnefAttributesTest, DateIsSevenWordsWithTheWeekdayFromSundayZero)
{
    double date = 0;
    // Tuesday 5 March 2024, 14:07:09.
    ASSERT_TRUE(OleDate::FromSystemTime(SYSTEMTIME{2024, 3, 0, 5, 14, 7, 9, 0}, date));
    // The last word is the weekday counted from Sunday as 0, so Tuesday is 2.
    EXPECT_EQ(BytesOf(KvTnefAttribDate(date, 0).ToRawData()), DateBytes({2024, 3, 5, 14, 7, 9, 2}));
    // Sunday 7 January 2024.
    ASSERT_TRUE(OleDate::FromSystemTime(SYSTEMTIME{2024, 1, 0, 7, 0, 0, 0, 0}, date));
    EXPECT_EQ(BytesOf(KvTnefAttribDate(date, 0).ToRawData()), DateBytes({2024, 1, 7, 0, 0, 0, 0}));

    // The encoding for an invalid date: a second argument of 1, a day count beyond 2958465 (the
    // last value accepted below), or NaN all give fourteen 0xFF bytes.
    const Bytes invalid(14, 0xFF);
    EXPECT_EQ(BytesOf(KvTnefAttribDate(date, 1).ToRawData()), invalid);
    EXPECT_EQ(BytesOf(KvTnefAttribDate(3e6, 0).ToRawData()), invalid);
    EXPECT_EQ(BytesOf(KvTnefAttribDate(std::numeric_limits<double>::quiet_NaN(), 0).ToRawData()), invalid);
}

// The dates real writers put into the samples come out of our encoder byte
// for byte, weekday included.
TEST(TnefAttributesTest, SampleDatesAreReproduced)
{
    KV_REQUIRE_SAMPLES();
    int checked = 0;
    for (const std::string& name : SampleNames()) {
        DateCollector collector(ToBuffer(ReadFile(SampleFolder() / (name + ".tnef"))));
        collector.Proceed();
        for (const Bytes& sample : collector.dates) {
            SCOPED_TRACE(name);
            // Field i is the little-endian word at bytes 2i and 2i+1. The weekday word is not
            // passed in, so the comparison also checks the weekday the encoder computes.
            auto field = [&](int i) { return WORD(sample[2 * i] | sample[2 * i + 1] << 8); };
            const SYSTEMTIME time{field(0), field(1), 0, field(2), field(3), field(4), field(5), 0};
            double date = 0;
            ASSERT_TRUE(OleDate::FromSystemTime(time, date));
            EXPECT_EQ(BytesOf(KvTnefAttribDate(date, 0).ToRawData()), sample);
            ++checked;
        }
    }
    // Requiring more than 20 dates keeps an empty or unreadable sample set from passing.
    EXPECT_GT(checked, 20);
}

TEST(TnefAttributesTest, OleDatesConvertLikeAutomationDates)
{
    struct Case {
        double date;
        SYSTEMTIME expected;
    };
    // Day 0 is 30 December 1899. Below zero the whole days count backwards while the fraction
    // still adds time, so -1.25 is 29 December at 06:00. 0.9999 of a day is 86391.36 seconds,
    // which gives 23:59:51.
    const Case cases[] = {
        {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
        {2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
        {-0.5, {1899, 12, 6, 30, 12, 0, 0, 0}},
        {45000.99999999, {2023, 3, 4, 16, 0, 0, 0, 0}},  // rounds up into the next day
        {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
        {2958465.9999, {9999, 12, 5, 31, 23, 59, 51, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME t{};
        ASSERT_TRUE(OleDate::ToSystemTime(c.date, t));
        EXPECT_EQ(t.wYear, c.expected.wYear);
        EXPECT_EQ(t.wMonth, c.expected.wMonth);
        EXPECT_EQ(t.wDay, c.expected.wDay);
        EXPECT_EQ(t.wDayOfWeek, c.expected.wDayOfWeek);
        EXPECT_EQ(t.wHour, c.expected.wHour);
        EXPECT_EQ(t.wMinute, c.expected.wMinute);
        EXPECT_EQ(t.wSecond, c.expected.wSecond);
    }
    SYSTEMTIME t{};
    // Values one day outside the range, and infinity, are refused.
    EXPECT_FALSE(OleDate::ToSystemTime(-657435.0, t));
    EXPECT_FALSE(OleDate::ToSystemTime(2958466.0, t));
    EXPECT_FALSE(OleDate::ToSystemTime(std::numeric_limits<double>::infinity(), t));

    FILETIME ft{};
    ASSERT_TRUE(OleDate::ToFileTime(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}, ft));
    // This is the count of 100-nanosecond intervals from 1601 to 1970.
    EXPECT_EQ(uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, 116444736000000000ull);
    // A date before 1601 has no FILETIME; 29 February is refused in 2023, which is not a leap
    // year.
    EXPECT_FALSE(OleDate::ToFileTime(SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, ft));
    double date = 0;
    EXPECT_FALSE(OleDate::FromSystemTime(SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, date));
}

TEST(TnefAttributesTest, LocalTimeConvertsToUtcByTheProcessTimeZone)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    SYSTEMTIME utc{};
    // 01:30 summer time on 1 July is 23:30 UTC on Sunday 30 June, so the day, month and weekday
    // all move back.
    EXPECT_TRUE(OleDate::LocalToUtc(SYSTEMTIME{2024, 7, 0, 1, 1, 30, 0, 0}, utc));
    EXPECT_EQ((std::vector<int>{utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wDayOfWeek}),
              (std::vector<int>{2024, 6, 30, 23, 30, 0}));
    EXPECT_TRUE(OleDate::LocalToUtc(SYSTEMTIME{2024, 1, 0, 15, 12, 0, 0, 0}, utc));
    // In January the zone is one hour ahead of UTC, so noon becomes 11.
    EXPECT_EQ(utc.wHour, 11);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(TnefAttributesTest, StringAndRenderingRecordEncodings)
{
    EXPECT_EQ(BytesOf(KvTnefAttribString("pic.png").ToRawData()), (Bytes{'p', 'i', 'c', '.', 'p', 'n', 'g'}));
    // A string attribute is its characters with no terminator, so an empty string gives zero
    // bytes.
    EXPECT_EQ(KvTnefAttribString("").ToRawData()->GetSize(), 0u);
    // As Outlook writes it for an attachment without a rendering position.
    EXPECT_EQ(BytesOf(CTnefAttribAttachRenderData(1, 0xFFFFFFFF, 0x20, 0x20, 0).ToRawData()),
              (Bytes{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
    // The layout is a word, a dword, two words and a dword, making 14 bytes; 0xFFFF in both word
    // fields is written as four 0xFF bytes.
    EXPECT_EQ(BytesOf(CTnefAttribAttachRenderData(1, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0).ToRawData()),
              (Bytes{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}
