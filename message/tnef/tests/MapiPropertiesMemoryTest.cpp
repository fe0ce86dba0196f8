// What a property list costs against its bytes: the live heap the sanitizer's
// allocator counts while a list is read, looked up as the rewriter does and
// written back.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/tests/support/HeapPeak.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

namespace {

// A message's properties as a client writes them: a subject and an HTML
// body, then `count` small ones, PT_LONG and PT_I2 by turns, 8 bytes each.
Bytes SmallPropertiesList(DWORD count)
{
    ByteWriter list;
    list.U32(count + 2);
    list.U16(PT_UNICODE).U16(PR_SUBJECT).U32(1).U32(6).U16('H').U16('i').U16(0).Zeros(2);
    list.U16(PT_BINARY).U16(PR_HTML).U32(1).U32(8).Text("<p>x</p>");
    for (DWORD i = 0; i < count; ++i) {
        if (i % 2)
            list.U16(PT_I2).U16(WORD(0x6000 + i % 0x1000)).U16(WORD(i)).Zeros(2);
        else
            list.U16(PT_LONG).U16(WORD(0x6000 + i % 0x1000)).U32(i);
    }
    return list.bytes();
}

}  // namespace

// Each property used to be two objects of their own (about 19 bytes of heap
// for each byte of the list). Now the list holds its bytes once, an object
// only for what is asked for, and writing it back adds the new bytes.
TEST(MapiPropertiesMemoryTest, ASmallPropertyCostsItsBytesNotObjects)
{
    if (!HeapPeak::Available())
        GTEST_SKIP() << "the live heap is counted by the address sanitizer's allocator";
    const Bytes bytes = SmallPropertiesList(250'000);
    const CRefCountPtr<KvTnefRawData> data(new KvTnefRawData(bytes.data(), DWORD(bytes.size())));
    CRefCountPtr<KvTnefRawData> written;
    HeapPeak::Start();
    {
        const KvTnefAttribMapiProps list(data);
        CStringW subject;
        DWORD codePage = 0;
        EXPECT_TRUE(list.GetStringProperty(PR_SUBJECT, subject));
        EXPECT_FALSE(list.GetLongProperty(PR_INTERNET_CPID, codePage));
        EXPECT_FALSE(list.Find(PR_RTF_COMPRESSED));
        const CRefCountPtr<CMapiPropertyValue> html = list.Find(PR_HTML);
        ASSERT_TRUE(html);
        EXPECT_EQ(html->GetContent()->GetByteCount(), 8u);
        written = list.ToRawData();
    }
    const size_t peak = HeapPeak::PeakAboveStart();
    EXPECT_TRUE(written && Bytes(written->GetData(), written->GetData() + written->GetSize()) == bytes);
    // The list's copy of the bytes, the buffer it is written into and the
    // bytes written: three copies and a little more.
    EXPECT_LE(double(peak) / double(bytes.size()), 3.1) << peak << " bytes of heap for a list of " << bytes.size();
}
