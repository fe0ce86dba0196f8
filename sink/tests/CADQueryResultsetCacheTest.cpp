#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/adsi/DirectoryConfig.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "rules/ad/CSimpleByteArrayImpl.h"
#include "sink/CADQueryResultsetCacheImpl.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

// Keeps every Append call.
class RecordingByteArray : public CComObjectRootEx<CComSingleThreadModel>, public ISimpleByteArray {
public:
    KV_COM_INTERFACES(ISimpleByteArray)
    HRESULT Append(const BYTE* data, int size) override
    {
        calls.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        return S_OK;
    }
    std::vector<std::string> calls;
};

class DirectoryCacheTest : public SinkFilesFixture {
protected:
    void SetUp() override
    {
        SinkFilesFixture::SetUp();
        m_receiver = new CComObjectNoLock<RecordingByteArray>();
        m_receiver->AddRef();
    }
    void TearDown() override
    {
        m_receiver->Release();
        SinkFilesFixture::TearDown();
    }

    static void SetTtl(const char* name, DWORD seconds)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, CADQueryResultsetCacheImpl::kRegistryKey, 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds);
        RegCloseKey(key);
    }
    static void DeleteTtl(const char* name)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, CADQueryResultsetCacheImpl::kRegistryKey, 0, KEY_WRITE, &key),
                  ERROR_SUCCESS);
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    void Advance(time_t seconds)
    {
        m_clock.now += seconds;
        m_clock.processMs += static_cast<uint64_t>(seconds) * 1000;
    }

    RecordingByteArray* m_receiver = nullptr;
};

TEST_F(DirectoryCacheTest, ServesTheStoredRecordUnderAnyCaseOfTheKey)
{
    auto cache = MakeService<CADQueryResultsetCacheImpl>();
    EXPECT_FALSE(cache->Find("John.Smith@Example.com", m_receiver));
    const std::string record("\x01\x00record\xff", 9);
    cache->Add("John.Smith@Example.com", reinterpret_cast<const BYTE*>(record.data()), 9);

    ASSERT_TRUE(cache->Find("john.smith@example.com", m_receiver));
    ASSERT_EQ(m_receiver->calls.size(), 1u);
    EXPECT_EQ(m_receiver->calls[0], record);
    // A null receiver still learns that the record is there.
    EXPECT_TRUE(cache->Find("JOHN.SMITH@EXAMPLE.COM", nullptr));

    // The directory code's own receiver gets the same bytes.
    CRefCountPtr<AD::CSimpleByteArrayImpl> archive(new AD::CSimpleByteArrayImpl());
    ASSERT_TRUE(cache->Find("john.smith@example.com", archive.Get()));
    ASSERT_EQ(archive->GetSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive->GetData()), 9), record);

    // Keys differing only in case are one entry; adding replaces it.
    cache->Add("JOHN.SMITH@example.COM", reinterpret_cast<const BYTE*>("new"), 3);
    EXPECT_EQ(cache->GetCount(), 1u);
    m_receiver->calls.clear();
    ASSERT_TRUE(cache->Find("john.smith@example.com", m_receiver));
    EXPECT_EQ(m_receiver->calls, std::vector<std::string>{"new"});
    EXPECT_FALSE(cache->Find(nullptr, m_receiver));
}

TEST_F(DirectoryCacheTest, EntriesLiveForTheirOwnTimeToLive)
{
    struct Case {
        const char* what;
        const char* data;
        int size;
        time_t age;
        bool live;
    };
    const Case cases[] = {
        {"record at its lifetime", "rec", 3, 180, true},
        {"record one second later", "rec", 3, 181, false},
        {"null data at its lifetime", nullptr, 5, 300, true},
        {"null data one second later", nullptr, 5, 301, false},
        {"zero count is not found", "rec", 0, 300, true},
        {"negative count is not found", "rec", -4, 301, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cache = MakeService<CADQueryResultsetCacheImpl>();
        cache->Add("user@example.com", reinterpret_cast<const BYTE*>(c.data), c.size);
        Advance(c.age);
        m_receiver->calls.clear();
        EXPECT_EQ(cache->Find("user@example.com", m_receiver), c.live);
        // Found or not, a not-found entry hands over no bytes.
        EXPECT_EQ(m_receiver->calls.size(), c.live && c.size > 0 && c.data ? 1u : 0u);
        // An expired entry is gone, not just hidden.
        EXPECT_EQ(cache->GetCount(), c.live ? 1u : 0u);
    }
}

// Answers of the directory configured before are not answers of the one
// configured now: a changed directory setting empties the cache at the
// next lookup, an unchanged registry keeps it.
TEST_F(DirectoryCacheTest, AChangedDirectorySettingEmptiesIt)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, Adsi::kDirectoryKey), ERROR_SUCCESS);
    key.SetStringValue("LdifFile", (Folder() + "/first.ldif").c_str());
    auto cache = MakeService<CADQueryResultsetCacheImpl>();
    const char* const settings[][2] = {{"LdifFile", "second.ldif"},
                                       {"BaseDn", "DC=corp,DC=example"},
                                       {"Backend", "ldap"},
                                       {"LdapUri", "ldap://127.0.0.1:1"},
                                       {"BindMethod", "simple"}};
    for (const auto& [name, value] : settings) {
        SCOPED_TRACE(name);
        cache->Add("user@example.com", reinterpret_cast<const BYTE*>("rec"), 3);
        cache->Add("nobody@example.com", nullptr, 0);
        EXPECT_TRUE(cache->Find("user@example.com", m_receiver));
        key.SetStringValue(name, value);
        EXPECT_FALSE(cache->Find("nobody@example.com", m_receiver));
        EXPECT_EQ(cache->GetCount(), 0u);
    }
    cache->Add("user@example.com", reinterpret_cast<const BYTE*>("rec"), 3);
    // The registry file changed, the directory's settings did not.
    key.SetStringValue("Comment", "moved to the new server next week");
    EXPECT_TRUE(cache->Find("user@example.com", m_receiver));
}

TEST_F(DirectoryCacheTest, LifetimesComeFromTheRegistryAtMostEvery15Seconds)
{
    SetTtl(CADQueryResultsetCacheImpl::kFoundTtlValue, 10);
    auto cache = MakeService<CADQueryResultsetCacheImpl>();
    EXPECT_EQ(cache->GetFoundTimeToLive(), 10);
    EXPECT_EQ(cache->GetNotFoundTimeToLive(), 300);

    cache->Add("a@example.com", reinterpret_cast<const BYTE*>("x"), 1);
    SetTtl(CADQueryResultsetCacheImpl::kFoundTtlValue, 100);
    SetTtl(CADQueryResultsetCacheImpl::kNotFoundTtlValue, 20);
    Advance(10);
    // Within 15 s of the last reading: the old lifetime still holds.
    EXPECT_TRUE(cache->Find("a@example.com", nullptr));
    EXPECT_EQ(cache->GetFoundTimeToLive(), 10);
    Advance(5);
    // Only a lookup that finds an entry reads the registry.
    EXPECT_FALSE(cache->Find("missing@example.com", nullptr));
    EXPECT_EQ(cache->GetFoundTimeToLive(), 10);
    // 15 s on, the new value applies to the entry already cached (age 15).
    EXPECT_TRUE(cache->Find("a@example.com", nullptr));
    EXPECT_EQ(cache->GetFoundTimeToLive(), 100);
    EXPECT_EQ(cache->GetNotFoundTimeToLive(), 20);

    // A deleted value, or one of another type, keeps the lifetime last read.
    DeleteTtl(CADQueryResultsetCacheImpl::kFoundTtlValue);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, CADQueryResultsetCacheImpl::kRegistryKey, 0, KEY_WRITE, &key);
    RegSetValueExA(key, CADQueryResultsetCacheImpl::kNotFoundTtlValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("5"),
                   2);
    RegCloseKey(key);
    cache->ReadTimeToLive(true);
    EXPECT_EQ(cache->GetFoundTimeToLive(), 100);
    EXPECT_EQ(cache->GetNotFoundTimeToLive(), 20);

    // A lifetime above the largest int reads as negative: expired at once.
    SetTtl(CADQueryResultsetCacheImpl::kFoundTtlValue, 0x80000000u);
    cache->ReadTimeToLive(true);
    cache->Add("b@example.com", reinterpret_cast<const BYTE*>("x"), 1);
    EXPECT_FALSE(cache->Find("b@example.com", nullptr));
}

TEST_F(DirectoryCacheTest, StaysBoundedUnderAStreamOfNewAddresses)
{
    auto cache = MakeService<CADQueryResultsetCacheImpl>();
    for (int i = 0; i < 1000; ++i)
        cache->Add(("burst" + std::to_string(i) + "@example.com").c_str(), reinterpret_cast<const BYTE*>("x"), 1);
    EXPECT_EQ(cache->GetCount(), 1000u);
    // One new sender per second, for longer than both lifetimes: only what
    // is still live is kept (found entries live 180 s, not-found ones 300 s).
    for (int i = 0; i < 2000; ++i) {
        Advance(1);
        const std::string key = "sender" + std::to_string(i) + "@example.com";
        if (i % 2)
            cache->Add(key.c_str(), reinterpret_cast<const BYTE*>("x"), 1);
        else
            cache->Add(key.c_str(), nullptr, 0);
    }
    EXPECT_LE(cache->GetCount(), 91u + 151u);
    EXPECT_GE(cache->GetCount(), 90u + 150u);
    // What is kept is still served.
    EXPECT_TRUE(cache->Find("sender1999@example.com", nullptr));
    EXPECT_TRUE(cache->Find("sender1700@example.com", nullptr));
}

}  // namespace
}  // namespace SinkTest
