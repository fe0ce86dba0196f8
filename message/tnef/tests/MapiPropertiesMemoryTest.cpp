// What a property list costs against its bytes: the live heap the sanitizer's
// allocator counts while a list is read, looked up as the rewriter does and
// written back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#define KV_HEAP_HOOKS 1
#endif

namespace {

#ifdef KV_HEAP_HOOKS
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void OnMalloc(const volatile void*, size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    const int64_t live = g_live.fetch_add(int64_t(size)) + int64_t(size);
    int64_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

void OnFree(const volatile void* block)
{
    if (block && g_counting.load(std::memory_order_relaxed))
        g_live.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)));
}

// The highest live heap above what was live when it started.
class HeapPeak {
public:
    HeapPeak()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        m_installed = installed;
        g_live = 0;
        g_peak = 0;
        g_counting = true;
    }
    ~HeapPeak() { g_counting = false; }
    bool IsCounting() const { return m_installed; }
    int64_t Bytes() const { return g_peak.load(); }

private:
    bool m_installed = false;
};
#endif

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
#ifndef KV_HEAP_HOOKS
    GTEST_SKIP() << "the live heap is counted by the address sanitizer's allocator";
#else
    const Bytes bytes = SmallPropertiesList(250'000);
    const CRefCountPtr<KvTnefRawData> data(new KvTnefRawData(bytes.data(), DWORD(bytes.size())));
    CRefCountPtr<KvTnefRawData> written;
    int64_t peak = 0;
    {
        HeapPeak heap;
        ASSERT_TRUE(heap.IsCounting());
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
        peak = heap.Bytes();
    }
    EXPECT_TRUE(written && Bytes(written->GetData(), written->GetData() + written->GetSize()) == bytes);
    // The list's copy of the bytes, the buffer it is written into and the
    // bytes written: three copies and a little more.
    EXPECT_LE(double(peak) / double(bytes.size()), 3.1) << peak << " bytes of heap for a list of " << bytes.size();
#endif
}
