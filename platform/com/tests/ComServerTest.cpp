/*
 * Tests a real in-process server library through its exports: registration and unregistration,
 * creation by ProgID and CLSID, error information crossing modules, and DllCanUnloadNow tracking
 * objects, factories and LockServer. Further tests cover unloading by CoFreeUnusedLibraries,
 * per-user registration, and creation straight from the file. Two security-related cases cover a
 * world-writable machine registry file and a folder name the ANSI code page cannot spell. The
 * fixture holds one load reference in m_module. Tests that need the library unloaded free it and
 * set m_module to null, so TearDown does not free it again.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/Com.h"
#include "platform/com/tests/TestServerInterface.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/tests/RegistryTestFolder.h"
#include "platform/win32/FileSystem.h"

namespace {

class ComServer : public RegistryTestFolder {
protected:
    void SetUp() override
    {
        // The registry folder is set up first, because the tests register the library into it.
        RegistryTestFolder::SetUp();
        m_module = LoadLibraryA(KV_TEST_SERVER_PATH);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override
    {
        // Only this fixture's own reference is dropped. CoFreeUnusedLibraries then lets the class
        // loader release a library whose objects are gone, before the registry folder is torn
        // down.
        if (m_module)
            FreeLibrary(m_module);
        CoFreeUnusedLibraries();
        RegistryTestFolder::TearDown();
    }

    HRESULT Call(const char* exportName)
    {
        auto function = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m_module, exportName));
        // A missing export returns E_NOTIMPL, so it shows up as a failed expectation rather than a
        // crash.
        return function ? function() : E_NOTIMPL;
    }

    static bool IsLoaded()
    {
        // RTLD_NOLOAD returns a handle only if the library is already resident, without loading
        // it. The dlclose undoes the reference that the lookup added.
        void* handle = dlopen(KV_TEST_SERVER_PATH, RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    static CStringA ClassesValue(const std::string& keyName, const char* valueName = nullptr)
    {
        CRegKey key;
        CStringA value;
        // Gives an empty string when the key or the value is missing.
        if (key.Open(HKEY_CLASSES_ROOT, keyName.c_str(), KEY_READ) == ERROR_SUCCESS)
            key.QueryStringValue(valueName, value);
        return value;
    }

    static bool ClassesKeyExists(const std::string& keyName)
    {
        CRegKey key;
        return key.Open(HKEY_CLASSES_ROOT, keyName.c_str(), KEY_READ) == ERROR_SUCCESS;
    }

    HMODULE m_module = nullptr;
};

TEST_F(ComServer, RegistersItsClassAndIsCreatedByProgIdAndClsid)
{
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    const std::string clsidKey = "CLSID\\" + Platform::GuidToString(CLSID_KvTestCounter);
    // Registration writes a versioned ProgID with the CLSID, and a version-independent ProgID
    // whose CurVer names it.
    EXPECT_EQ(ClassesValue("KvComTest.Counter.1\\CLSID"), Platform::GuidToString(CLSID_KvTestCounter).c_str());
    EXPECT_EQ(ClassesValue("KvComTest.Counter\\CurVer"), "KvComTest.Counter.1");
    EXPECT_EQ(ClassesValue(clsidKey), "Counter Class");
    EXPECT_EQ(ClassesValue(clsidKey + "\\InprocServer32"), CStringA(KV_TEST_SERVER_PATH));
    EXPECT_EQ(ClassesValue(clsidKey + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(ClassesValue(clsidKey, "AppID"), kTestAppId);
    EXPECT_TRUE(ClassesKeyExists(clsidKey + "\\Programmable"));
    EXPECT_EQ(ClassesValue(std::string("AppID\\") + kTestAppId), "KvComTestServer");
    EXPECT_EQ(ClassesValue(std::string("AppID\\") + kTestServerFileName, "AppID"), kTestAppId);

    CComPtr<ICounter> byProgId, byClsid;
    ASSERT_EQ(byProgId.CoCreateInstance(u"KvComTest.Counter"), S_OK);
    ASSERT_EQ(byClsid.CoCreateInstance(CLSID_KvTestCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    LONG live = 0;
    EXPECT_EQ(byClsid->GetLiveObjects(&live), S_OK);
    // Two separate instances are alive, one per creation path.
    EXPECT_EQ(live, 2);
    CComQIPtr<IDispatch> dispatch(byProgId);
    ASSERT_TRUE(dispatch);
    // Seeded with a non-zero value before a call the server does not implement.
    UINT count = 7;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);

    // The failing call's error information reaches the caller across modules.
    const HRESULT failed = byProgId->Fail();
    EXPECT_EQ(failed, E_FAIL);
    try {
        Com::ThrowIfFailed(failed, byProgId, IID_ICounter);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_FAIL);
        EXPECT_EQ(error.Description(), CStringW(u"Counter failed"));
        EXPECT_EQ(error.Source(), CStringW(u"KvComTest"));
    }

    // Three references to two objects are outstanding, so the module must not unload until the
    // last object goes.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    dispatch.Release();
    byProgId.Release();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    byClsid.Release();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);

    // A class factory and its LockServer keep the module too.
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_KvTestCounter, CLSCTX_ALL, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // A class factory that is held also keeps the module.
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    // The server lock outlives the factory that took it. It is released through a second factory
    // taken straight from the export.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Release();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
    CComPtr<IClassFactory> again;
    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFunc>(GetProcAddress(m_module, "DllGetClassObject"));
    ASSERT_EQ(getClassObject(CLSID_KvTestCounter, IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    again.Release();
    EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
    CComPtr<IClassFactory> other;
    // An interface ID passed as a class ID is not a class this module serves.
    EXPECT_EQ(getClassObject(IID_ICounter, IID_IClassFactory, reinterpret_cast<void**>(&other)),
              CLASS_E_CLASSNOTAVAILABLE);

    ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(ClassesKeyExists(clsidKey));
    EXPECT_FALSE(ClassesKeyExists("KvComTest.Counter"));
    EXPECT_FALSE(ClassesKeyExists("KvComTest.Counter.1"));
    EXPECT_FALSE(ClassesKeyExists(std::string("AppID\\") + kTestServerFileName));
    EXPECT_FALSE(ClassesKeyExists(std::string("AppID\\") + kTestAppId));
    // The shared AppID and CLSID roots stay; only the entries this server wrote are removed.
    EXPECT_TRUE(ClassesKeyExists("AppID"));
    EXPECT_TRUE(ClassesKeyExists("CLSID"));
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"KvComTest.Counter", &clsid), CO_E_CLASSSTRING);
    CComPtr<ICounter> none;
    EXPECT_EQ(none.CoCreateInstance(CLSID_KvTestCounter), REGDB_E_CLASSNOTREG);
}

TEST_F(ComServer, LoadedModuleStaysWhileItsObjectsLive)
{
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    CComPtr<ICounter> counter;
    ASSERT_EQ(counter.CoCreateInstance(CLSID_KvTestCounter), S_OK);
    // After this, the class loader's reference is the only one keeping the library. m_module is
    // nulled so TearDown frees nothing.
    FreeLibrary(m_module);  // only the class loader holds it now
    m_module = nullptr;
    // The counter is still alive, so unused-library collection must keep the library resident.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded());
    LONG live = 0;
    EXPECT_EQ(counter->GetLiveObjects(&live), S_OK);
    EXPECT_EQ(live, 1);
    counter.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
}

TEST_F(ComServer, PerUserRegistrationIsFoundToo)
{
    // What DllInstall with "user" does: the class entries below the user's classes.
    CComModule module(m_module, {});
    Com::ClassRegistration registration{.description = "Counter Class", .progId = "KvComTest.UserCounter"};
    std::vector<Com::RegistryScriptKey> script = Com::ClassScript(CLSID_KvTestCounter, registration);
    module.AddRegistryScript(script);
    ASSERT_EQ(module.RegisterServer(true), S_OK);
    EXPECT_NE(ReadFile(m_userFile).find("KvComTest.UserCounter"), std::string::npos);
    // The entry cannot be seen through HKEY_CLASSES_ROOT as ClassesValue opens it, yet creation by
    // ProgID below still finds it.
    EXPECT_FALSE(ClassesKeyExists("KvComTest.UserCounter"));
    CComPtr<ICounter> counter;
    EXPECT_EQ(counter.CoCreateInstance(u"KvComTest.UserCounter"), S_OK);
    counter.Release();
    ASSERT_EQ(module.UnregisterServer(true), S_OK);
    EXPECT_EQ(ReadFile(m_userFile).find("KvComTest.UserCounter"), std::string::npos);
}

TEST_F(ComServer, IsCreatedFromItsFileWithoutRegistration)
{
    CComPtr<ICounter> counter;
    // Creates the class straight from the file without consulting the registry, which stays
    // without its CLSID key.
    ASSERT_EQ(Com::CreateInstanceFromModule(KV_TEST_SERVER_PATH, CLSID_KvTestCounter, nullptr, IID_ICounter,
                                            reinterpret_cast<void**>(&counter)),
              S_OK);
    EXPECT_FALSE(ClassesKeyExists("CLSID\\" + Platform::GuidToString(CLSID_KvTestCounter)));
    LONG live = 0;
    EXPECT_EQ(counter->GetLiveObjects(&live), S_OK);
    EXPECT_EQ(live, 1);

    // Seeded with a non-null value, so the check below proves a failed creation nulls the output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(Com::CreateInstanceFromModule(KV_TEST_SERVER_PATH, IID_ICounter, nullptr, IID_ICounter, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    const std::string missing = m_folder + "/missing.so";
    EXPECT_EQ(Com::CreateInstanceFromModule(missing.c_str(), CLSID_KvTestCounter, nullptr, IID_ICounter, &none),
              CO_E_DLLNOTFOUND);
    // An empty path is rejected as an argument error, unlike a missing file which gives
    // CO_E_DLLNOTFOUND.
    EXPECT_EQ(Com::CreateInstanceFromModule("", CLSID_KvTestCounter, nullptr, IID_ICounter, &none), E_INVALIDARG);

    // Loaded like a registered module: it goes when its objects are gone.
    FreeLibrary(m_module);
    m_module = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded());
    counter.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
}

}  // namespace

// A root process loads no code that a registry file others can change names.
TEST_F(ComServer, LoadsNoServerNamedByARegistryFileOthersCanChange)
{
    // Registers into the machine registry file, which starts with mode 0644.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    // 0666 lets group and others write the file, so in-process creation is refused; restoring 0644
    // lets the same call succeed.
    ASSERT_EQ(chmod(m_machineFile.c_str(), 0666), 0);
    CComPtr<ICounter> counter;
    EXPECT_EQ(counter.CoCreateInstance(CLSID_KvTestCounter, nullptr, CLSCTX_INPROC_SERVER), E_ACCESSDENIED);
    ASSERT_EQ(chmod(m_machineFile.c_str(), 0644), 0);
    EXPECT_EQ(counter.CoCreateInstance(CLSID_KvTestCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
}

// A module in a folder whose name the ANSI code page cannot spell: the
// registry holds ANSI text, so its path is registered only in the machine
// registry beside it (its installation's, whose programs take that folder as
// the kernel's bytes) and reads back as that very file; anywhere else the
// path would name another file, and nothing is written.
TEST_F(ComServer, AModuleInAFolderTheCodePageCannotSpellIsRegisteredOnlyInItsInstallation)
{
    // The folder name is Cyrillic, and the test's ANSI code page cannot spell it.
    const std::string folder = m_folder + "/Почта";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string copy = folder + "/KvComTestServer.so";
    std::filesystem::copy_file(KV_TEST_SERVER_PATH, copy);
    // The copy is loaded on its own, so registering it writes the copy's path, not the fixture's
    // library.
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    const auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    const std::string inprocServer = "CLSID\\" + Platform::GuidToString(CLSID_KvTestCounter) + "\\InprocServer32";

    // With the default machine registry the path cannot be stored as ANSI text: the call fails and
    // leaves no InprocServer32 key behind.
    EXPECT_EQ(registerServer(), HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_FALSE(ClassesKeyExists(inprocServer));

    // The machine registry file is moved into the Cyrillic folder itself; now the same
    // registration succeeds.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, folder + "/registry.reg");
    ASSERT_EQ(registerServer(), S_OK);
    // Converting the stored ANSI text back to an OS path must give the copy's exact path.
    EXPECT_EQ(Platform::ToOsPath(ClassesValue(inprocServer).view()), copy);
    CComPtr<ICounter> counter;
    EXPECT_EQ(counter.CoCreateInstance(CLSID_KvTestCounter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    counter.Release();

    // A user's registry is read by the programs of any installation.
    CComModule perUser(reinterpret_cast<HMODULE>(reinterpret_cast<void*>(registerServer)), {});
    perUser.AddRegistryScript(Com::ClassScript(
        CLSID_KvTestCounter, Com::ClassRegistration{.description = "Counter Class", .progId = "KvComTest.Cyrillic"}));
    // Per-user registration of the same path is refused, and nothing reaches the user file.
    EXPECT_EQ(perUser.RegisterServer(true), HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(ReadFile(m_userFile).find("KvComTest.Cyrillic"), std::string::npos);
    // Objects are released and collected before the copy's own handle is closed.
    CoFreeUnusedLibraries();
    dlclose(handle);
}
