/*
 * Exercises the SMTP event store through its COM interfaces, working on a temporary registry file.
 * The fixture registers the event classes, installs sources for virtual servers 1 and 2, and finds
 * the service's source type through an event manager. From that type, the helpers walk to a source
 * by its index, then to the source's binding manager, then to the bindings of one event type. The
 * tests check the names and IDs the set-up writes, and that an absent item is S_FALSE with a null
 * result. They also check that a binding reaches the store only on Save, that an unlisted event
 * type is refused with error information, and how indexed GUIDs are formed.
 */
#include <gtest/gtest.h>

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/CEventManager.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/smtpsvc/tests/support/TemporaryRegistryTest.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Guid.h"

namespace {

// A narrow copy of a BSTR, so it can be compared with std::string in the checks.
std::string Text(const CComBSTR& text)
{
    return Platform::ToNarrow(text.View());
}

// The thread's error object's description.
std::string LastErrorDescription()
{
    CComPtr<IErrorInfo> info;
    // With no error object the description is empty, which no check expects. GetErrorInfo also
    // takes the object off the thread, so each call sees only what a later failing call set.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    CComBSTR description;
    info->GetDescription(&description);
    return Text(description);
}

class EventStoreTest : public SmtpSvcTest::TemporaryRegistryTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the steps below then work on its registry.
        TemporaryRegistryTest::SetUp();
        SmtpSvc::RegisterEventClasses();
        ASSERT_EQ(SmtpSvc::InstallEventSources({1, 2}), S_OK);
        ASSERT_EQ(m_manager.CoCreateInstance(CLSID_CEventManager), S_OK);
        CComPtr<IEventSourceTypes> types;
        ASSERT_EQ(m_manager->get_SourceTypes(&types), S_OK);
        // The source type is looked up by the string form of its GUID, passed as a variant.
        CComVariant id(Platform::GuidToString(GUID_SmtpSvcSourceType).c_str());
        ASSERT_EQ(types->Item(&id, &m_type), S_OK);
    }
    // These helpers use EXPECT rather than ASSERT because gtest's ASSERT macros need a void
    // function. On a failure, a null pointer comes back.
    CComPtr<IEventBindingManager> BindingManager(LONG source)
    {
        CComPtr<IEventSources> sources;
        EXPECT_EQ(m_type->get_Sources(&sources), S_OK);
        // Sources are numbered from 1: the item test finds indexes 0 and 3 absent when servers 1
        // and 2 are installed.
        CComVariant index(source);
        CComPtr<IEventSource> item;
        EXPECT_EQ(sources->Item(&index, &item), S_OK);
        CComPtr<IEventBindingManager> manager;
        EXPECT_EQ(item->get_BindingManager(&manager), S_OK);
        return manager;
    }

    CComPtr<IEventBindings> Bindings(LONG source)
    {
        // Each call walks again from the source type, so it sees what the store holds now, not an
        // earlier collection.
        const CComPtr<IEventBindingManager> manager = BindingManager(source);
        CComPtr<IEventBindings> bindings;
        // The bindings are asked for by an event type this source type lists. One it does not list
        // is refused with E_INVALIDARG, as a later test shows.
        EXPECT_EQ(manager->get_Bindings(CComBSTR(u"{76719654-05a6-11d2-9dfd-00c04fa322ba}"), &bindings), S_OK);
        return bindings;
    }

    CComPtr<IEventManager> m_manager;
    CComPtr<IEventSourceType> m_type;
};

TEST_F(EventStoreTest, TheServiceSetUpListsItsEventAndOneSourcePerVirtualServer)
{
    CComBSTR name;
    ASSERT_EQ(m_type->get_DisplayName(&name), S_OK);
    EXPECT_EQ(Text(name), "SMTP Service");

    CComPtr<IEventTypes> events;
    ASSERT_EQ(m_type->get_EventTypes(&events), S_OK);
    LONG count = 0;
    ASSERT_EQ(events->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);

    CComPtr<IEventSources> sources;
    ASSERT_EQ(m_type->get_Sources(&sources), S_OK);
    ASSERT_EQ(sources->get_Count(&count), S_OK);
    // There is one source per server given to InstallEventSources, so two here.
    ASSERT_EQ(count, 2);
    for (LONG n = 1; n <= 2; ++n) {
        CComVariant index(n);
        CComPtr<IEventSource> source;
        ASSERT_EQ(sources->Item(&index, &source), S_OK);
        CComBSTR id, sourceName;
        source->get_ID(&id);
        source->get_DisplayName(&sourceName);
        EXPECT_EQ(Text(sourceName), "smtpsvc " + std::to_string(n));
        // Each source's ID is the base GUID indexed by its server number.
        EXPECT_EQ(Text(id), Platform::GuidToString(SmtpSvc::IndexedGuid(GUID_SmtpSvcSourceBase, n)));
    }

    // Running the set-up again leaves the file as it is.
    const std::string before = SmtpSvcTest::ReadFile(RegistryFile());
    ASSERT_EQ(SmtpSvc::InstallEventSources({1, 2}), S_OK);
    // Installing the sources again must leave the registry file unchanged, byte for byte.
    EXPECT_EQ(SmtpSvcTest::ReadFile(RegistryFile()), before);
}

TEST_F(EventStoreTest, ItemsThatAreNotThereAreNullWithoutFailure)
{
    CComPtr<IEventSources> sources;
    ASSERT_EQ(m_type->get_Sources(&sources), S_OK);
    // One out pointer serves every lookup, and each absent item must still leave it null.
    CComPtr<IEventSource> source;
    // An index past either end, an unknown GUID and a string that is no GUID all count as absent,
    // not as errors.
    for (CComVariant index : {CComVariant(LONG(0)), CComVariant(LONG(3)),
                              CComVariant(u"{00000000-0000-0000-0000-000000000001}"), CComVariant(u"no guid")}) {
        EXPECT_EQ(sources->Item(&index, &source), S_FALSE);
        EXPECT_FALSE(source);
    }
    // A variant that is neither a number nor a string is refused with E_INVALIDARG, and a
    // description is set.
    CComVariant wrongType(true);
    EXPECT_EQ(sources->Item(&wrongType, &source), E_INVALIDARG);
    EXPECT_EQ(LastErrorDescription(), "An item is named by a number or an identifier.");
}

TEST_F(EventStoreTest, ABindingReachesTheStoreWithSaveAndLeavesWithRemove)
{
    // A fixed generator makes the ID that Add gives the new binding known in advance, so it can be
    // looked up below.
    Platform::SetGuidGeneratorForTests([] { return Com::GuidFromLiteral("{00000001-0000-0000-0000-000000000000}"); });
    CComPtr<IEventBindings> bindings = Bindings(1);
    CComPtr<IEventBinding> binding;
    // A null ID asks Add to make one.
    ASSERT_EQ(bindings->Add(nullptr, &binding), S_OK);
    binding->put_DisplayName(CComBSTR(u"Footer"));
    binding->put_SinkClass(CComBSTR(u"Some.Sink"));
    binding->put_Enabled(VARIANT_FALSE);
    CComPtr<IEventPropertyBag> properties;
    ASSERT_EQ(binding->get_SourceProperties(&properties), S_OK);
    CComVariant priority(LONG(7)), rule(u"mail from=*");
    ASSERT_EQ(properties->Add(CComBSTR(u"Priority"), &priority), S_OK);
    ASSERT_EQ(properties->Add(CComBSTR(u"Rule"), &rule), S_OK);
    LONG count = -1;
    ASSERT_EQ(bindings->get_Count(&count), S_OK);
    // Until Save, the binding is not in the store, so the collection counts none.
    EXPECT_EQ(count, 0) << "not saved yet";
    ASSERT_EQ(binding->Save(), S_OK);

    // Read back through a fresh walk.
    bindings = Bindings(1);
    ASSERT_EQ(bindings->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    CComVariant id(u"{00000001-0000-0000-0000-000000000000}");
    CComPtr<IEventBinding> stored;
    ASSERT_EQ(bindings->Item(&id, &stored), S_OK);
    CComBSTR name, sinkClass;
    stored->get_DisplayName(&name);
    stored->get_SinkClass(&sinkClass);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    stored->get_Enabled(&enabled);
    EXPECT_EQ(Text(name), "Footer");
    EXPECT_EQ(Text(sinkClass), "Some.Sink");
    EXPECT_EQ(enabled, VARIANT_FALSE);
    // CComPtr's address-of operator expects an empty pointer, so the old bag is released before it
    // is filled again.
    properties.Release();
    ASSERT_EQ(stored->get_SourceProperties(&properties), S_OK);
    // Asked for in lower case, "priority" still finds the property added as "Priority": names
    // match without regard to case.
    CComVariant key(u"priority"), value;
    ASSERT_EQ(properties->Item(&key, &value), S_OK);
    // The long keeps its VT_I4 type through the store.
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 7);
    key = CComVariant(u"Rule");
    // Clear frees the earlier value before the variant is filled again.
    value.Clear();
    ASSERT_EQ(properties->Item(&key, &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Text(CComBSTR(value.bstrVal)), "mail from=*");
    key = CComVariant(u"Missing");
    value.Clear();
    // A missing property gives S_FALSE and an empty variant, not an error.
    EXPECT_EQ(properties->Item(&key, &value), S_FALSE);
    EXPECT_EQ(value.vt, VT_EMPTY);

    // The other virtual server has its own bindings.
    EXPECT_EQ(Bindings(2)->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(bindings->Remove(&id), S_OK);
    // Removing an ID that is already gone gives S_FALSE.
    EXPECT_EQ(bindings->Remove(&id), S_FALSE);
    // The same collection shows the removal at once.
    ASSERT_EQ(bindings->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(EventStoreTest, AnEventTypeTheSourceTypeDoesNotListIsRefusedWithErrorInformation)
{
    const CComPtr<IEventBindingManager> manager = BindingManager(1);
    CComPtr<IEventBindings> bindings;
    // This event type is not one the source type lists, so it is refused and the out pointer stays
    // null.
    EXPECT_EQ(manager->get_Bindings(CComBSTR(u"{FF3CAA23-00B9-11d2-9DFB-00C04FA322BA}"), &bindings), E_INVALIDARG);
    EXPECT_FALSE(bindings);
    CComPtr<ISupportErrorInfo> support;
    // The manager must report error-info support for this interface, so that the description read
    // next can be relied on.
    ASSERT_EQ(manager.QueryInterface(&support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IEventBindingManager), S_OK);
    EXPECT_EQ(LastErrorDescription(),
              "The event type {FF3CAA23-00B9-11d2-9DFB-00C04FA322BA} is not one of this source type's events.");
}

TEST_F(EventStoreTest, IndexedIdentifiersCountOnFromTheBase)
{
    CComPtr<IEventUtil> util;
    ASSERT_EQ(util.CoCreateInstance(CLSID_CEventUtil), S_OK);
    CComBSTR indexed;
    // The index is added to the GUID's first field: 0x1b3c0666 + 2 = 0x1b3c0668, and the result
    // comes back in upper case.
    ASSERT_EQ(util->GetIndexedGUID(CComBSTR(u"{1b3c0666-e470-11d1-aa67-00c04fa345f6}"), 2, &indexed), S_OK);
    EXPECT_EQ(Text(indexed), "{1B3C0668-E470-11D1-AA67-00C04FA345F6}");
    CComBSTR bad;
    // A string that is no GUID is refused, and the result stays null.
    EXPECT_EQ(util->GetIndexedGUID(CComBSTR(u"nothing"), 1, &bad), E_INVALIDARG);
    EXPECT_FALSE(bad);
}

}  // namespace
