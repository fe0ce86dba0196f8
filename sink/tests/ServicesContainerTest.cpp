/*
 * Tests the services container and the CGlobalObjects that fill it, using a counted test service
 * whose static atomic shows when the container lets go of its references. The container tests
 * drive AddService, QueryService, RemoveService and RemoveAll and check each result code. The
 * fixture tests build CGlobalObjects, look up each service with the same identifier as key and
 * interface, and read the module's log files in name order to see what was written. One test
 * passes its own makers that fail, throw or succeed, and one calls GetInstance from two threads at
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "sink/CADQueryResultsetCacheImpl.h"
#include "sink/CGlobalObjects.h"
#include "sink/CServicesContainerImpl.h"
#include "sink/tests/RecordingLog.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

// A key of the tests' own, apart from every interface identifier used below, so a lookup under it
// finds only what a test added.
KV_DEFINE_GUID(kTestServiceId, "{5C0F3B0E-8D2A-4E57-9A41-3B7E2D1C6F80}");

// A service that counts how many of its kind are alive.
class CountedService : public CComObjectRootEx<CComMultiThreadModel>, public IRemoveOldArchives {
public:
    KV_COM_INTERFACES(IRemoveOldArchives)
    CountedService() { ++alive; }
    ~CountedService() { --alive; }
    // Both methods do nothing: only the object's lifetime is observed.
    HRESULT RemoveOldArchives(const char*, int, bool) override { return S_OK; }
    void SetDaysToKeep(int) override {}

    // Shared by every test in the process, so exact counts such as 2 then 0 hold only if earlier
    // tests released all they made.
    static inline std::atomic<int> alive{0};
};

// Returned as IUnknown so a test can compare it by identity with the pointer QueryService hands
// back.
CComPtr<IUnknown> NewCountedService()
{
    CComObjectNoLock<CountedService>* object = nullptr;
    CComObjectNoLock<CountedService>::CreateInstance(&object);
    return CComPtr<IUnknown>(static_cast<IUnknown*>(object));
}

CComPtr<IServicesContainer> NewContainer()
{
    CComObjectNoLock<CServicesContainerImpl>* object = nullptr;
    CComObjectNoLock<CServicesContainerImpl>::CreateInstance(&object);
    return CComPtr<IServicesContainer>(object);
}

TEST(ServicesContainerTest, AddQueryRemoveFollowTheirResultCodes)
{
    const auto container = NewContainer();
    const auto first = NewCountedService();
    const auto second = NewCountedService();
    // A non-null sentinel: the checks below prove a failing QueryService writes nullptr into the
    // out pointer instead of leaving it alone.
    void* out = reinterpret_cast<void*>(0x1);

    EXPECT_EQ(container->QueryService(kTestServiceId, IID_IRemoveOldArchives, nullptr), E_INVALIDARG);
    EXPECT_EQ(container->QueryService(kTestServiceId, IID_IRemoveOldArchives, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(container->AddService(kTestServiceId, first), S_OK);
    // S_FALSE marks a key already taken.
    EXPECT_EQ(container->AddService(kTestServiceId, second), S_FALSE);
    out = reinterpret_cast<void*>(0x1);
    // A service asked for an interface it lacks answers for itself.
    EXPECT_EQ(container->QueryService(kTestServiceId, IID_ILogFile, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(container->QueryService(kTestServiceId, IID_IRemoveOldArchives, &out), S_OK);
    auto* found = static_cast<IRemoveOldArchives*>(out);
    // The first one stays: the second add changed nothing.
    EXPECT_EQ(static_cast<IUnknown*>(found), static_cast<IUnknown*>(first));
    // QueryService gave out a reference of its own; releasing it keeps CountedService::alive exact
    // for the tests that follow.
    found->Release();

    // A null service is stored, but answers as absent.
    EXPECT_EQ(container->AddService(IID_IStatisticsFile, nullptr), S_OK);
    EXPECT_EQ(container->QueryService(IID_IStatisticsFile, IID_IStatisticsFile, &out), E_NOINTERFACE);

    EXPECT_EQ(container->RemoveService(kTestServiceId), S_OK);
    // Removing a key that is no longer there still answers S_OK.
    EXPECT_EQ(container->RemoveService(kTestServiceId), S_OK);
    EXPECT_EQ(container->QueryService(kTestServiceId, IID_IRemoveOldArchives, &out), E_NOINTERFACE);
}

TEST(ServicesContainerTest, RemoveAllReleasesEveryService)
{
    const auto container = NewContainer();
    {
        const auto a = NewCountedService();
        const auto b = NewCountedService();
        container->AddService(kTestServiceId, a);
        // An interface identifier works as a key too: the container treats keys as plain
        // identifiers.
        container->AddService(IID_IRemoveOldArchives, b);
    }
    // The local pointers are gone, so only the container's references keep both services alive.
    EXPECT_EQ(CountedService::alive, 2);
    EXPECT_EQ(container->RemoveAll(), S_OK);
    EXPECT_EQ(CountedService::alive, 0);
    void* out = nullptr;
    EXPECT_EQ(container->QueryService(kTestServiceId, IID_IRemoveOldArchives, &out), E_NOINTERFACE);
    EXPECT_EQ(container->QueryService(IID_IRemoveOldArchives, IID_IRemoveOldArchives, &out), E_NOINTERFACE);
}

// Uses the fixture's module folder, clock and file helpers, so logs written by the global objects
// land where these tests can read them.
class GlobalObjectsTest : public SinkFilesFixture {
protected:
    // Every log file of the module folder, in name order.
    std::string AllLogs() const
    {
        std::string text;
        for (const std::string& name : ListNames(LogsFolder()))
            text += ReadBytes(LogsFolder() + "/" + name);
        return text;
    }
    template <class I>
    static CComPtr<I> Query(const CGlobalObjects& objects, const IID& id)
    {
        CComPtr<I> service;
        // The result code is ignored: a failed lookup leaves the CComPtr null, which the callers
        // test.
        objects.GetServicesContainer()->QueryService(id, id, reinterpret_cast<void**>(&service));
        return service;
    }
};

TEST_F(GlobalObjectsTest, RegistersEveryServiceAndLogsTheShutdown)
{
    {
        CGlobalObjects objects;
        EXPECT_TRUE(Query<ILogFile>(objects, IID_ILogFile));
        EXPECT_TRUE(Query<IStatisticsFile>(objects, IID_IStatisticsFile));
        EXPECT_TRUE(Query<IReplyTextTemplates>(objects, IID_IReplyTextTemplates));
        EXPECT_TRUE(Query<IRemoveOldArchives>(objects, IID_IRemoveOldArchives));
        EXPECT_TRUE(Query<IADQueryResultsetCache>(objects, IID_IADQueryResultsetCache));
        // The container holds the only references: asking for a service does
        // not add one that outlives the caller.
        Query<ILogFile>(objects, IID_ILogFile)->WriteInfo("Before shutdown.", 0);
    }
    // Read after the objects' scope ends, so the shutdown line has been written; it must follow
    // the line written while the services were still up.
    const std::string log = AllLogs();
    const size_t before = log.find("Before shutdown.");
    const size_t shutdown = log.find("Shutting down global objects container.");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(shutdown, std::string::npos);
    EXPECT_LT(before, shutdown);
}

TEST_F(GlobalObjectsTest, ServiceThatCannotStartIsAbsentAndTheLogAlwaysExists)
{
    // Sets the out pointer to null and fails, so the container must leave its identifier free.
    const auto failing = [](IServicesContainer*, IUnknown** service) -> HRESULT {
        *service = nullptr;
        return E_OUTOFMEMORY;
    };
    const auto throwing = [](IServicesContainer*, IUnknown**) -> HRESULT { throw std::bad_alloc(); };
    const auto counted = [](IServicesContainer*, IUnknown** service) -> HRESULT {
        *service = NewCountedService().Detach();
        return S_OK;
    };
    const CGlobalObjects::ServiceMaker makers[] = {
        {&IID_ILogFile, throwing},
        {&IID_IStatisticsFile, failing},
        {&IID_IRemoveOldArchives, counted},
    };
    {
        // ILogFile's maker throws, IStatisticsFile's fails and IRemoveOldArchives' succeeds; the
        // log is still expected to exist.
        CGlobalObjects objects(makers);
        const auto log = Query<ILogFile>(objects, IID_ILogFile);
        ASSERT_TRUE(log);
        // The log accepts this write, yet the Logs folder stays empty, as checked once the objects
        // are gone.
        EXPECT_EQ(log->WriteInfo("discarded", 0), S_OK);
        EXPECT_FALSE(Query<IStatisticsFile>(objects, IID_IStatisticsFile));
        // Absent, not a null entry: the identifier is still free.
        EXPECT_EQ(objects.GetServicesContainer()->AddService(IID_IStatisticsFile, NewCountedService()), S_OK);
        EXPECT_TRUE(Query<IRemoveOldArchives>(objects, IID_IRemoveOldArchives));
        // One from the counted maker, one added by hand under IID_IStatisticsFile; both are
        // released with the objects.
        EXPECT_EQ(CountedService::alive, 2);
    }
    EXPECT_EQ(CountedService::alive, 0);
    EXPECT_TRUE(ListNames(LogsFolder()).empty());

    // With no maker for it at all, the log is there too.
    CGlobalObjects bare(std::span<const CGlobalObjects::ServiceMaker>{});
    EXPECT_TRUE(Query<ILogFile>(bare, IID_ILogFile));
}

TEST_F(GlobalObjectsTest, ServicesGetTheLogAndHoldNoLockOnTheLibrary)
{
    const LONG locksBefore = Com::ModuleLockCount();
    CGlobalObjects objects;
    // Only the container's references: the library may unload.
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
    {
        const auto container = objects.GetServicesContainer();
        // Holding the container pointer takes a lock on the library, and releasing it gives the
        // lock back.
        EXPECT_GT(Com::ModuleLockCount(), locksBefore);
    }
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);

    // The archive clean-up writes to the container's log.
    const auto archives = Query<IRemoveOldArchives>(objects, IID_IRemoveOldArchives);
    const std::string day = Folder() + "/Archive/Outgoing/12-31-2009";
    std::filesystem::create_directories(day);
    // With the clock late in 2026 and 30 days to keep, the 2009 day folder is far past the limit,
    // so the clean-up has something to act on and writes its name to the log.
    SetNow(2026, 12, 15, 9);
    archives->RemoveOldArchives((Folder() + "/Archive").c_str(), 30, true);
    EXPECT_NE(AllLogs().find("12-31-2009"), std::string::npos);
}

TEST_F(GlobalObjectsTest, GetInstanceBuildsOneInstanceForConcurrentCallers)
{
    std::atomic<CGlobalObjects*> seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &CGlobalObjects::GetInstance(); });
    std::thread b([&] { seen[1] = &CGlobalObjects::GetInstance(); });
    a.join();
    b.join();
    ASSERT_NE(seen[0].load(), nullptr);
    EXPECT_EQ(seen[0].load(), seen[1].load());
    // A third call after both threads end returns the same object, which has its log registered.
    EXPECT_EQ(&CGlobalObjects::GetInstance(), seen[0].load());
    CComPtr<ILogFile> log;
    CGlobalObjects::GetInstance().GetServicesContainer()->QueryService(IID_ILogFile, IID_ILogFile,
                                                                         reinterpret_cast<void**>(&log));
    EXPECT_TRUE(log);
}

}  // namespace
}  // namespace SinkTest
