/*
 * Checks how CPostCategorizeDispatcher runs the post-categorize sinks bound to a virtual server.
 * SetUp registers five fake sink classes, each made by its own MakeFake instance, and installs the
 * event source of server 1. Bind then stores bindings through the event manager's chain of
 * objects, as a configuring client would. Each fake records its call in g_calls as
 * "name#instance", where the instance counts the sinks of that kind made so far, so an expected
 * list shows both the call order and whether a kept sink was reused or a new one made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"
#include "platform/smtpsvc/IEventIsCacheable.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/smtpsvc/tests/support/TemporaryRegistryTest.h"
#include "platform/win32/Guid.h"

namespace {

using SmtpSvc::CPostCategorizeDispatcher;
using Outcome = CPostCategorizeDispatcher::Outcome;

// Sinks append here in the order they are called. The meeting sink returns before writing to it,
// so the concurrent test never touches it and it needs no lock.
std::vector<std::string> g_calls;
// Counts the sinks made so far for each kind name. MakeFake numbers each new sink from it, so
// "fresh#2" is the second fresh sink made.
std::map<std::string, int> g_made;
std::mutex g_madeLock;  // sinks of messages fired at once are made on their threads

// A sink that records its calls ("name#instance") and answers as told.
struct SinkKind {
    const char* name;
    // This is what OnMessagePostCategorize returns: S_FALSE for the declining kind, which the
    // tests expect to leave the message Unprocessed, and an error code for the failing kind.
    HRESULT result;
    // IsCacheable answers S_OK when this is set and S_FALSE otherwise; the caching test sees a
    // cacheable sink reused between messages.
    bool cacheable;
};

// Defined before CFakeSink because OnMessagePostCategorize compares its kind with this object's
// address to route meeting calls to Meet.
constexpr SinkKind kMeeting{"meeting", S_OK, true};

// Calls of the meeting sink wait, each under its sink's own lock as the real
// sink does, until two of them are inside at once.
struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    // Counts the calls currently waiting in Meet. It is reset by SetUp, and between the two rounds
    // of the concurrent test while no firing runs.
    int inside = 0;
    std::vector<int> instances;  // of the calls that met
} g_meeting;

class CFakeSink : public CComObjectRootEx<CComMultiThreadModel>,
                  public IMailTransportOnPostCategorize,
                  public IEventIsCacheable {
public:
    KV_COM_INTERFACES(IMailTransportOnPostCategorize, IEventIsCacheable)

    HRESULT OnMessagePostCategorize(IMailMsgProperties* message, IMailTransportNotify* notify, void*) override
    {
        EXPECT_TRUE(message);
        EXPECT_TRUE(notify);
        if (kind == &kMeeting)
            return Meet();
        g_calls.push_back(std::string(kind->name) + "#" + std::to_string(instance));
        return kind->result;
    }

    HRESULT Meet()
    {
        // The first call holds its sink's lock while it waits. A second call given the same sink
        // would block on that lock and never raise inside to two, so both would fail with E_FAIL
        // after 30 seconds; both return S_OK only when the calls reach two distinct sinks.
        ObjectLock sinkLock(this);
        std::unique_lock<std::mutex> lock(g_meeting.lock);
        ++g_meeting.inside;
        g_meeting.changed.notify_all();
        if (!g_meeting.changed.wait_for(lock, std::chrono::seconds(30), [] { return g_meeting.inside >= 2; }))
            return E_FAIL;
        g_meeting.instances.push_back(instance);
        return S_OK;
    }
    HRESULT IsCacheable() override { return kind->cacheable ? S_OK : S_FALSE; }

    const SinkKind* kind = nullptr;
    int instance = 0;
};

// Templated on the kind so that each registered class gets a plain factory function of its own,
// with its kind fixed in it.
template <const SinkKind& Kind>
HRESULT MakeFake(IUnknown*, REFIID riid, void** out)
{
    CComObject<CFakeSink>* sink = nullptr;
    CComObject<CFakeSink>::CreateInstance(&sink);
    sink->kind = &Kind;
    {
        const std::lock_guard<std::mutex> guard(g_madeLock);
        // Numbered under the lock because sinks for messages fired at once are made on their own
        // threads; the first sink of a kind gets 1.
        sink->instance = ++g_made[Kind.name];
    }
    // The extra reference keeps the new sink alive across QueryInterface. The Release after it
    // leaves the reference handed out through `out` as the only one, or frees the sink when the
    // interface is refused.
    sink->AddRef();
    const HRESULT hr = sink->QueryInterface(riid, out);
    sink->Release();
    return hr;
}

constexpr SinkKind kCached{"cached", S_OK, true};
constexpr SinkKind kFresh{"fresh", S_OK, false};
constexpr SinkKind kFailing{"failing", E_ACCESSDENIED, false};
constexpr SinkKind kDeclining{"declining", S_FALSE, true};

class PostCategorizeDispatcherTest : public SmtpSvcTest::TemporaryRegistryTest {
protected:
    void SetUp() override
    {
        TemporaryRegistryTest::SetUp();
        // Bindings are stored under their identifiers: counting ones keep the store in adding order.
        Platform::SetGuidGeneratorForTests([this] {
            // Data1 counts up from 1, so each binding gets a larger identifier than the one stored
            // before it; the tie check in the first test relies on this.
            GUID guid = GUID_NULL;
            guid.Data1 = ++m_nextGuid;
            return guid;
        });
        SmtpSvc::RegisterEventClasses();
        Com::RegisterBuiltInClass(Com::GuidFromLiteral("{10000000-0000-0000-0000-000000000001}"), "Test.Cached",
                                  &MakeFake<kCached>);
        Com::RegisterBuiltInClass(Com::GuidFromLiteral("{10000000-0000-0000-0000-000000000002}"), "Test.Fresh",
                                  &MakeFake<kFresh>);
        Com::RegisterBuiltInClass(Com::GuidFromLiteral("{10000000-0000-0000-0000-000000000003}"), "Test.Failing",
                                  &MakeFake<kFailing>);
        Com::RegisterBuiltInClass(Com::GuidFromLiteral("{10000000-0000-0000-0000-000000000004}"), "Test.Declining",
                                  &MakeFake<kDeclining>);
        Com::RegisterBuiltInClass(Com::GuidFromLiteral("{10000000-0000-0000-0000-000000000005}"), "Test.Meeting",
                                  &MakeFake<kMeeting>);
        // Only virtual server 1 gets an event source; the no-sinks test uses server 7 as a server
        // without one.
        ASSERT_EQ(SmtpSvc::InstallEventSources({1}), S_OK);
        ASSERT_EQ(CMailMsg::CreateInstance(&m_message), S_OK);
        // These globals outlive each test, so they are cleared here for counts and instance
        // numbers to start again at 1.
        g_calls.clear();
        g_made.clear();
        g_meeting.inside = 0;
        g_meeting.instances.clear();
    }
    // A binding on virtual server 1; `priority` < 0 stores none.
    void Bind(const char* name, const char* sinkClass, LONG priority, bool enabled = true)
    {
        CComPtr<IEventManager> manager;
        ASSERT_EQ(manager.CoCreateInstance(CLSID_CEventManager), S_OK);
        CComPtr<IEventSourceTypes> types;
        manager->get_SourceTypes(&types);
        // The source type is found by its GUID in string form, then source 1 (virtual server 1),
        // then that source's bindings for the post-categorize category.
        CComVariant typeId(Platform::GuidToString(GUID_SmtpSvcSourceType).c_str());
        CComPtr<IEventSourceType> type;
        ASSERT_EQ(types->Item(&typeId, &type), S_OK);
        CComPtr<IEventSources> sources;
        type->get_Sources(&sources);
        CComVariant first(LONG(1));
        CComPtr<IEventSource> source;
        ASSERT_EQ(sources->Item(&first, &source), S_OK);
        CComPtr<IEventBindingManager> bindingManager;
        source->get_BindingManager(&bindingManager);
        CComPtr<IEventBindings> bindings;
        ASSERT_EQ(bindingManager->get_Bindings(
                      CComBSTR(Platform::GuidToString(CATID_SMTP_TRANSPORT_POSTCATEGORIZE).c_str()), &bindings),
                  S_OK);
        CComPtr<IEventBinding> binding;
        // With no identifier passed, Add takes one from the generator set in SetUp.
        ASSERT_EQ(bindings->Add(nullptr, &binding), S_OK);
        binding->put_DisplayName(CComBSTR(name));
        binding->put_SinkClass(CComBSTR(sinkClass));
        binding->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
        if (priority >= 0) {
            CComPtr<IEventPropertyBag> properties;
            binding->get_SourceProperties(&properties);
            CComVariant value(priority);
            properties->Add(CComBSTR(u"Priority"), &value);
        }
        // Nothing set above reaches the store until Save.
        ASSERT_EQ(binding->Save(), S_OK);
    }

    DWORD m_nextGuid = 0;
    CComPtr<IMailMsgProperties> m_message;
};

TEST_F(PostCategorizeDispatcherTest, EnabledBindingsRunByPriorityWithTiesInStoreOrder)
{
    Bind("a", "Test.Fresh", 30);
    Bind("b", "Test.Cached", 10);
    Bind("c", "Test.Fresh", 20, false);
    Bind("d", "Test.Declining", -1);  // the default priority, 24575
    // Naming the class by its CLSID string instead of its registered name reaches the same fresh
    // class.
    Bind("e", "{10000000-0000-0000-0000-000000000002}", 10);
    CPostCategorizeDispatcher dispatcher(1);
    std::vector<CPostCategorizeDispatcher::SinkCall> calls;
    // Lower priority values run first. b and e tie at 10 and run in the order they were bound,
    // then a at 30, then d at the default; c is disabled and never made. The last sink declines
    // with S_FALSE, which leaves the message Unprocessed.
    EXPECT_EQ(dispatcher.Fire(m_message, &calls), Outcome::Unprocessed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"cached#1", "fresh#1", "fresh#2", "declining#1"}));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].bindingName, "b");
    EXPECT_EQ(calls[3].status, S_FALSE);
}

TEST_F(PostCategorizeDispatcherTest, CacheableSinksAreKeptUntilReleased)
{
    Bind("cached", "Test.Cached", 1);
    Bind("fresh", "Test.Fresh", 2);
    CPostCategorizeDispatcher dispatcher(1);
    EXPECT_EQ(dispatcher.Fire(m_message), Outcome::Processed);
    EXPECT_EQ(dispatcher.Fire(m_message), Outcome::Processed);
    dispatcher.ReleaseSinks();
    EXPECT_EQ(dispatcher.Fire(m_message), Outcome::Processed);
    // The cached sink is reused until ReleaseSinks, after which a second one is made. The fresh
    // sink is not cacheable and is made anew for every message.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"cached#1", "fresh#1", "cached#1", "fresh#2", "cached#2", "fresh#3"}));
}

TEST_F(PostCategorizeDispatcherTest, MessagesFiredAtOnceEachGetAKeptSinkOfTheirOwn)
{
    Bind("meeting", "Test.Meeting", 1);
    CPostCategorizeDispatcher dispatcher(1);
    Outcome outcomes[2] = {Outcome::Failed, Outcome::Failed};
    // Both firings run at once on one dispatcher and one message; each must get its own meeting
    // sink, or Meet times out.
    std::thread other([&] { outcomes[1] = dispatcher.Fire(m_message); });
    outcomes[0] = dispatcher.Fire(m_message);
    other.join();
    EXPECT_EQ(outcomes[0], Outcome::Processed);
    EXPECT_EQ(outcomes[1], Outcome::Processed);
    std::sort(g_meeting.instances.begin(), g_meeting.instances.end());
    EXPECT_EQ(g_meeting.instances, (std::vector<int>{1, 2}));

    // Both are kept: two more at once make none.
    g_meeting.inside = 0;
    g_meeting.instances.clear();
    std::thread again([&] { outcomes[1] = dispatcher.Fire(m_message); });
    outcomes[0] = dispatcher.Fire(m_message);
    again.join();
    EXPECT_EQ(outcomes[1], Outcome::Processed);
    // Both sinks from the first round were kept, so the second round makes none and the count
    // stays at two.
    EXPECT_EQ(g_made["meeting"], 2);
}

TEST_F(PostCategorizeDispatcherTest, AFailingOrMissingSinkDoesNotStopTheOthers)
{
    Bind("failing", "Test.Failing", 1);
    Bind("missing", "No.Such.Sink", 2);
    Bind("last", "Test.Cached", 3);
    CPostCategorizeDispatcher dispatcher(1);
    std::vector<CPostCategorizeDispatcher::SinkCall> calls;
    // The failing sink and the missing class make the outcome Failed, yet the sink bound after
    // them is still called. The missing class still gets an entry in calls, with a failed status
    // and an error naming the class.
    EXPECT_EQ(dispatcher.Fire(m_message, &calls), Outcome::Failed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"failing#1", "cached#1"}));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].status, E_ACCESSDENIED);
    EXPECT_TRUE(FAILED(calls[1].status));
    EXPECT_NE(calls[1].error.find("No.Such.Sink"), std::string::npos) << calls[1].error;
    EXPECT_EQ(calls[2].status, S_OK);
}

TEST_F(PostCategorizeDispatcherTest, AServerWithoutSourceOrBindingsHasNoSinks)
{
    CPostCategorizeDispatcher withoutBindings(1);
    EXPECT_EQ(withoutBindings.Fire(m_message), Outcome::NoSinks);
    Bind("cached", "Test.Cached", 1);
    // Server 7 has no installed source, and the binding made on server 1 does not reach it.
    CPostCategorizeDispatcher withoutSource(7);
    EXPECT_EQ(withoutSource.Fire(m_message), Outcome::NoSinks);
    EXPECT_TRUE(g_calls.empty());
}

// The bindings are kept between messages while the store is unchanged: a
// binding added meanwhile is called for the next message.
TEST_F(PostCategorizeDispatcherTest, AChangedStoreIsReadForTheNextMessage)
{
    Bind("first", "Test.Fresh", 1);
    CPostCategorizeDispatcher dispatcher(1);
    EXPECT_EQ(dispatcher.Fire(m_message), Outcome::Processed);
    Bind("second", "Test.Declining", 2);
    // The fresh sink is made again (#2) because it is not cacheable; the newly read declining
    // binding then makes the outcome Unprocessed.
    EXPECT_EQ(dispatcher.Fire(m_message), Outcome::Unprocessed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fresh#1", "fresh#2", "declining#1"}));
}

}  // namespace
