/*
 * Loads the built sink module once and drives its exported entry points: DllRegisterServer and
 * DllUnregisterServer against the emulated registry and event store, and DllCanUnloadNow and
 * DllGetClassObject for the module's lifetime. SetUp deletes the registry file and registration
 * log in the module folder, installs a GUID generator that counts up from a fixed literal, and
 * captures every message box instead of showing it. The tests then read results back through the
 * event manager's source types, sources and bindings, the registry keys, the register.log text and
 * the captured boxes. TearDown restores the previous box hook, the GUID generator and the event
 * classes, which one test removes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "message/CResubmissionToken.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/smtpsvc/SeoStore.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Guid.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Module.h"
#include "sink/IPostCategorize.h"
#include "sink/tests/support/SinkModuleFolder.h"

namespace {

using SinkTest::InModuleFolder;

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Text(const CComBSTR& text)
{
    return Platform::ToNarrow(text.View());
}

// The sink module of the build, loaded once; it takes the test's module folder as its own.
HMODULE SinkModule()
{
    // The function-local static loads the library on the first call only; every later test reuses
    // the same handle.
    static HMODULE module = LoadLibraryA(KV_BIN_DIR "/KvOrdzSink.so");
    return module;
}

template <class Function>
Function Export(const char* name)
{
    // Looks up an export by name and casts it to the signature the caller gives.
    return reinterpret_cast<Function>(GetProcAddress(SinkModule(), name));
}

HRESULT Register()
{
    return Export<HRESULT (*)()>("DllRegisterServer")();
}

HRESULT Unregister()
{
    return Export<HRESULT (*)()>("DllUnregisterServer")();
}

class SinkRegistrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SinkModule()) << Platform::GetLastModuleLoadError();
        // Removing the registry file and the log makes each test start from an empty registry and
        // a log that holds only this test's runs.
        std::remove(InModuleFolder("registry.reg").c_str());
        std::remove(InModuleFolder("register.log").c_str());
        Platform::SetGuidGeneratorForTests([this] {
            // The nth GUID asked for is this literal with n added to its first field, so generated
            // ids repeat from run to run.
            GUID guid = Com::GuidFromLiteral("{0000B000-0000-4000-8000-000000000000}");
            guid.Data1 += ++m_guids;
            return guid;
        });
        // The hook records each box as "caption: text" and answers IDOK, so code that asks the
        // user goes on without waiting.
        m_previousHook = Platform::SetMessageBoxHook([this](const char* text, const char* caption, UINT) {
            m_boxes.push_back(std::string(caption) + ": " + text);
            return IDOK;
        });
        // Event classes are registered before each test because the event manager below must be
        // creatable.
        SmtpSvc::RegisterEventClasses();
    }
    void TearDown() override
    {
        Platform::SetMessageBoxHook(m_previousHook);
        Platform::SetGuidGeneratorForTests(nullptr);
        // Registering the classes again restores them for the next test after one that
        // unregistered them.
        SmtpSvc::RegisterEventClasses();
    }

    void ConfigureVirtualServers(const char* list)
    {
        // Writes the list of virtual server numbers, separated by spaces, under the SMTP service
        // key, where the registration reads which servers to bind.
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, SmtpSvc::kSmtpSvcKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(SmtpSvc::kVirtualServersValue, list), ERROR_SUCCESS);
    }

    // Walks event manager, source types, the SMTP source type, its sources, the source of the
    // given server, its binding manager, and finally the bindings for the post-categorize event;
    // the source id is the base GUID with the server number added to its first field, so server 2
    // is base plus 2.
    CComPtr<IEventBindings> Bindings(int server)
    {
        CComPtr<IEventManager> manager;
        EXPECT_EQ(manager.CoCreateInstance(CLSID_CEventManager), S_OK);
        CComPtr<IEventSourceTypes> types;
        manager->get_SourceTypes(&types);
        CComVariant typeId(Platform::GuidToString(GUID_SmtpSvcSourceType).c_str());
        CComPtr<IEventSourceType> type;
        types->Item(&typeId, &type);
        CComPtr<IEventSources> sources;
        type->get_Sources(&sources);
        GUID sourceGuid = GUID_SmtpSvcSourceBase;
        sourceGuid.Data1 += static_cast<DWORD>(server);
        CComVariant sourceId(Platform::GuidToString(sourceGuid).c_str());
        CComPtr<IEventSource> source;
        EXPECT_EQ(sources->Item(&sourceId, &source), S_OK);
        CComPtr<IEventBindingManager> bindingManager;
        source->get_BindingManager(&bindingManager);
        CComPtr<IEventBindings> bindings;
        bindingManager->get_Bindings(CComBSTR(Platform::GuidToString(CATID_SMTP_TRANSPORT_POSTCATEGORIZE).c_str()),
                                     &bindings);
        return bindings;
    }

    // "name|sink class|priority" of each binding on the server.
    std::vector<std::string> BindingsOn(int server)
    {
        std::vector<std::string> found;
        const CComPtr<IEventBindings> bindings = Bindings(server);
        LONG count = 0;
        bindings->get_Count(&count);
        // The bindings collection is indexed from 1 through Count.
        for (LONG i = 1; i <= count; ++i) {
            CComVariant index(i);
            CComPtr<IEventBinding> binding;
            bindings->Item(&index, &binding);
            CComBSTR name, sinkClass;
            binding->get_DisplayName(&name);
            binding->get_SinkClass(&sinkClass);
            CComPtr<IEventPropertyBag> properties;
            binding->get_SourceProperties(&properties);
            // Priority is read from the binding's source properties as a long; a binding that
            // never set it shows 0, as the expectations for AddBinding's bindings show.
            CComVariant key(u"Priority"), priority;
            properties->Item(&key, &priority);
            found.push_back(Text(name) + "|" + Text(sinkClass) + "|" + std::to_string(priority.lVal));
        }
        return found;
    }

    void AddBinding(int server, const char* name)
    {
        CComPtr<IEventBinding> binding;
        // Adding with a null id creates a new binding; it gets only a name and a foreign sink
        // class, with no Priority, and is kept only after Save.
        ASSERT_EQ(Bindings(server)->Add(nullptr, &binding), S_OK);
        binding->put_DisplayName(CComBSTR(name));
        binding->put_SinkClass(CComBSTR("Other.Sink"));
        ASSERT_EQ(binding->Save(), S_OK);
    }

    int m_guids = 0;
    std::vector<std::string> m_boxes;
    Platform::MessageBoxHook m_previousHook;
};

TEST_F(SinkRegistrationTest, RegisteringTwiceLeavesOneBindingAndTheLogShowsIt)
{
    ASSERT_EQ(SmtpSvc::InstallEventSources({1}), S_OK);
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(ReadFile(InModuleFolder("register.log")),
              ReadFile(KV_TEST_SOURCE_DIR "/data/register_one_source.log"));
    // After the first registration the server has exactly one binding, with this name, sink class
    // and priority.
    EXPECT_EQ(BindingsOn(1), std::vector<std::string>{"KvOrdanza|KvOrdzSink.PostCategorize|24575"});
    // The secret of the resubmission marker is made with it.
    CRegKey secret;
    ASSERT_EQ(secret.Open(HKEY_LOCAL_MACHINE, CResubmissionToken::kRegistryKey, KEY_READ), ERROR_SUCCESS);
    DWORD type = 0;
    ULONG size = 0;
    // Passing a null buffer asks only for the value's type and size, enough to prove the secret
    // exists as binary data.
    EXPECT_EQ(secret.QueryValue(CResubmissionToken::kSecretValue, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD{REG_BINARY});

    // The second registration neither adds a binding nor refreshes the one there.
    {
        // Setting the existing binding's priority to 5 lets the second registration show whether
        // it rewrites the binding: the priority stays 5 and the count stays one.
        CComVariant first(LONG(1));
        CComPtr<IEventBinding> binding;
        ASSERT_EQ(Bindings(1)->Item(&first, &binding), S_OK);
        CComPtr<IEventPropertyBag> properties;
        binding->get_SourceProperties(&properties);
        CComVariant priority(LONG(5));
        properties->Add(CComBSTR(u"Priority"), &priority);
        ASSERT_EQ(binding->Save(), S_OK);
    }
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(BindingsOn(1), std::vector<std::string>{"KvOrdanza|KvOrdzSink.PostCategorize|5"});
    // Neither registration raised a message box.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SinkRegistrationTest, UnregisteringRemovesExactlyWhatRegisteringAdded)
{
    ASSERT_EQ(SmtpSvc::InstallEventSources({1}), S_OK);
    // Shared roots with other entries in them.
    CRegKey other;
    // Unrelated keys under the shared CLSID and AppID roots must survive unregistration.
    ASSERT_EQ(other.Create(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"), ERROR_SUCCESS);
    ASSERT_EQ(other.Create(HKEY_CLASSES_ROOT, "AppID\\Other.so"), ERROR_SUCCESS);
    other.Close();
    // Registering also makes the installation's secret, which stays.
    ASSERT_TRUE(CResubmissionToken::EnsureSecret());
    const std::string before = ReadFile(InModuleFolder("registry.reg"));

    ASSERT_EQ(Register(), S_OK);
    CRegKey key;
    CStringA value;
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "KvOrdzSink.PostCategorize\\CurVer", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue(nullptr, value), ERROR_SUCCESS);
    // CurVer ties the version-independent ProgID to the versioned one.
    EXPECT_EQ(value.str(), "KvOrdzSink.PostCategorize.1");
    const std::string classKey = "CLSID\\" + Platform::GuidToString(CLSID_PostCategorize);
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, (classKey + "\\InprocServer32").c_str(), KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue(nullptr, value), ERROR_SUCCESS);
    // The server path is the module's file in the module folder that the test set.
    EXPECT_EQ(value.str(), InModuleFolder("KvOrdzSink.so"));
    EXPECT_EQ(key.QueryStringValue("ThreadingModel", value), ERROR_SUCCESS);
    EXPECT_EQ(value.str(), "Free");
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "AppID\\KvOrdzSink.so", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue("AppID", value), ERROR_SUCCESS);
    EXPECT_EQ(value.str(), Platform::GuidToString(APPID_KvOrdzSink));
    key.Close();

    EXPECT_EQ(Unregister(), S_OK);
    // The registry file must be byte for byte what it was before registering.
    EXPECT_EQ(ReadFile(InModuleFolder("registry.reg")), before);
    const std::string log = ReadFile(InModuleFolder("register.log"));
    // rfind with position 0 tests that the log starts with the unregistration title; no line may
    // mention a binding.
    EXPECT_EQ(log.rfind("KvOrdanza Unregistration\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("| Binding |"), std::string::npos) << log;
}

TEST_F(SinkRegistrationTest, SeveralVirtualServersAreBoundAsGetSmtpInstancesChooses)
{
    ASSERT_EQ(SmtpSvc::InstallEventSources({1, 2}), S_OK);
    // No source exists for server 3, so no listed server is chosen and the registration binds
    // server 1.
    ConfigureVirtualServers("3");  // no source: nothing chosen, so server 1
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(BindingsOn(1).size(), 1u);
    EXPECT_TRUE(BindingsOn(2).empty());

    ConfigureVirtualServers("2 1");
    // With servers 2 and 1 listed both get a binding, and server 1 still has only the one from the
    // first registration.
    EXPECT_EQ(Register(), S_OK);
    EXPECT_EQ(BindingsOn(1).size(), 1u);
    EXPECT_EQ(BindingsOn(2).size(), 1u);
}

TEST_F(SinkRegistrationTest, UnregisteringRemovesEveryBindingOfTheNameOnEveryServer)
{
    ASSERT_EQ(SmtpSvc::InstallEventSources({1, 2}), S_OK);
    AddBinding(1, "KvOrdanza");
    AddBinding(1, "KvOrdanza");
    // Names are compared with case, so this binding stays.
    AddBinding(1, "kvordanza");  // another name: case counts
    AddBinding(2, "KvOrdanza");
    AddBinding(2, "Another");
    // Every binding named exactly KvOrdanza goes, both duplicates on server 1 and the one on
    // server 2, while the other names stay.
    EXPECT_EQ(Unregister(), S_OK);
    EXPECT_EQ(BindingsOn(1), std::vector<std::string>{"kvordanza|Other.Sink|0"});
    EXPECT_EQ(BindingsOn(2), std::vector<std::string>{"Another|Other.Sink|0"});
}

TEST_F(SinkRegistrationTest, WithoutTheServiceClassesRegistrationFailsWithABox)
{
    // Without the event classes the event manager cannot be created, so the registration cannot
    // reach the store.
    SmtpSvc::UnregisterEventClasses();
    EXPECT_EQ(Register(), E_FAIL);
    ASSERT_EQ(m_boxes.size(), 1u);
    // The box caption is "Error" and its text names the manager object that could not be created.
    EXPECT_EQ(m_boxes[0].rfind("Error: ", 0), 0u) << m_boxes[0];
    EXPECT_NE(m_boxes[0].find("Failed to create CEventManager object. Make sure that Exchange Server 2000/2003 is "
                              "properly installed on this computer."),
              std::string::npos)
        << m_boxes[0];
    // The log is written all the same: its title, then nothing it could read.
    EXPECT_EQ(ReadFile(InModuleFolder("register.log")), "KvOrdanza Registration\r\n");
}

TEST_F(SinkRegistrationTest, AFailingStoreCallIsShownAndReturned)
{
    // A source type that lists no post-categorize event: asking for its bindings fails.
    ASSERT_EQ(SmtpSvc::InstallEventSources({1}), S_OK);
    // Deleting the event types key of the SMTP source type leaves it without the post-categorize
    // event, so asking for those bindings fails.
    ASSERT_EQ(SmtpSvc::SeoStore::DeleteKey(SmtpSvc::SeoStore::Join(
                  SmtpSvc::SeoStore::Join(
                      SmtpSvc::SeoStore::Join(SmtpSvc::SeoStore::kRootKey, SmtpSvc::SeoStore::kSourceTypes),
                      Platform::GuidToString(GUID_SmtpSvcSourceType)),
                  SmtpSvc::SeoStore::kEventTypes)),
              ERROR_SUCCESS);
    // The store's error code is returned unchanged, and the box joins the system text for that
    // code with the store's own reason.
    EXPECT_EQ(Register(), E_INVALIDARG);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "KvOrdanza: The parameter is incorrect. - The event type "
                          "{76719654-05A6-11d2-9dfd-00C04FA322BA} is not one of this source type's events.");
}

TEST_F(SinkRegistrationTest, OneSourceOfAnotherNumberIsNotFound)
{
    // Only server 2 has a source, while registration looks for server 1 and stops.
    ASSERT_EQ(SmtpSvc::InstallEventSources({2}), S_OK);
    EXPECT_EQ(Register(), E_FAIL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Error: SMTP Virtual Service # 1 Source not present...exiting.");
}

TEST_F(SinkRegistrationTest, TheModuleCanBeUnloadedOnlyWhenNothingHoldsIt)
{
    const auto canUnloadNow = Export<HRESULT (*)()>("DllCanUnloadNow");
    const auto getClassObject = Export<DllGetClassObjectFunc>("DllGetClassObject");
    // With no class factory or object alive and no lock, the module may be unloaded.
    EXPECT_EQ(canUnloadNow(), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_PostCategorize, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // A class factory that is held keeps the module loaded.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // LockServer(TRUE) adds a lock that outlives the factory and the object created from it.
    factory->LockServer(TRUE);
    CComPtr<IUnknown> sink;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&sink)), S_OK);
    factory.Release();
    factory.Attach(nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    sink.Release();
    // The sink is gone but the server lock still holds the module.
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // the server lock
    ASSERT_EQ(getClassObject(CLSID_PostCategorize, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // Unlocking through a new factory and releasing that factory leaves nothing holding the
    // module.
    factory->LockServer(FALSE);
    factory.Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
    CComPtr<IUnknown> none;
    // A class id the module does not serve gets CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&none)),
              CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
