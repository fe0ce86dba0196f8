/*
 * Tests a class built from CComObjectRootEx, CComCoClass and an interface map. The checks cover
 * QueryInterface answers and identity, the module lock count per live object, cleanup when
 * FinalConstruct fails, cached and no-lock object variants, and reference counting under many
 * threads. Further tests cover built-in classes taking priority over registry entries, and
 * registry scripts that remove only what they wrote. g_alive and g_finalConstructResult are shared
 * by every test. Each test must leave g_alive at zero and the construct result at S_OK for the
 * next one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/Com.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/tests/RegistryTestFolder.h"

namespace {

struct IFirst : IUnknown {
    virtual HRESULT First(LONG* value) = 0;
};
KV_DECLARE_IID(IFirst, "{A1A1A1A1-0000-4000-8000-000000000001}")
struct ISecond : IFirst {
    virtual HRESULT Second() = 0;
};
KV_DECLARE_IID(ISecond, "{A1A1A1A1-0000-4000-8000-000000000002}")
struct IOther : IUnknown {
    virtual HRESULT Other() = 0;
};
KV_DECLARE_IID(IOther, "{A1A1A1A1-0000-4000-8000-000000000003}")

KV_DEFINE_GUID(CLSID_Sample, "{A1A1A1A1-0000-4000-8000-0000000000C1}");

// Counts live CSample objects: raised in FinalConstruct and lowered only in FinalRelease.
int g_alive = 0;
// What FinalConstruct returns; a test sets it to force a construction failure.
HRESULT g_finalConstructResult = S_OK;

class CSample : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSample, &CLSID_Sample>,
                public ISecond,
                public IOther {
public:
    // ISecond also answers requests for IFirst through the alias, and IOther is a second branch
    // with its own vtable.
    KV_COM_INTERFACES(ISecond, Com::Alias<IFirst, ISecond>, IOther)

    HRESULT FinalConstruct()
    {
        // References handed out and dropped here must not destroy the object.
        IOther* self = this;
        self->AddRef();
        self->Release();
        ++g_alive;
        return g_finalConstructResult;
    }
    void FinalRelease() { --g_alive; }

    HRESULT First(LONG* value) override
    {
        ObjectLock lock(this);
        ObjectLock again(this);  // object locks are re-entrant
        *value = 1;
        return S_OK;
    }
    HRESULT Second() override { return S_OK; }
    HRESULT Other() override { return S_OK; }
};

// Every interface pointer below refers to one object, so the module lock rises by one in total,
// not once per pointer.
TEST(ComObject, AnswersItsInterfacesAndLocksTheModule)
{
    const LONG locksBefore = Com::ModuleLockCount();
    CComPtr<ISecond> second;
    ASSERT_EQ(CSample::CreateInstance(&second), S_OK);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore + 1);

    CComQIPtr<IFirst> first(second);
    ASSERT_TRUE(first);
    // Asking for IFirst returns the IFirst part of the ISecond object, not a separate
    // implementation.
    EXPECT_EQ(static_cast<IFirst*>(second.p), first.p);  // the alias answers with ISecond
    CComQIPtr<IOther> other(first);
    ASSERT_TRUE(other);
    EXPECT_TRUE(second.IsEqualObject(other));
    // Identity rule: IUnknown obtained through any interface is the same pointer, compared here
    // from two different starting interfaces.
    CComQIPtr<IUnknown> identity(other);
    CComQIPtr<IUnknown> identityAgain(second);
    EXPECT_EQ(identity.p, identityAgain.p);
    EXPECT_FALSE(CComQIPtr<IStream>(second));
    // Seeded with a non-null value, so the check below proves a refused QueryInterface writes
    // null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(second->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    LONG value = 0;
    EXPECT_EQ(first->First(&value), S_OK);

    second.Release();
    first.Release();
    other.Release();
    identity.Release();
    // Four of the five references are gone, so the object must still be alive; the last release at
    // the next step runs FinalRelease.
    EXPECT_EQ(g_alive, 1);
    identityAgain.Release();
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
}

TEST(ComObject, FailedConstructionLeavesNothing)
{
    const LONG locksBefore = Com::ModuleLockCount();
    g_finalConstructResult = E_OUTOFMEMORY;
    // Seeded with a non-null value, so the check below proves the failed creation nulls the
    // output.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CSample::CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), E_OUTOFMEMORY);
    // Reset straight after the call so objects made by later tests construct normally.
    g_finalConstructResult = S_OK;
    EXPECT_EQ(object, nullptr);
    // FinalConstruct already counted the object, so zero here shows the failed object was torn
    // down through FinalRelease.
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
}

TEST(ComObject, CachedObjectsDoNotCountTheirFirstReference)
{
    const LONG locksBefore = Com::ModuleLockCount();
    CComObjectCached<CSample>* cached = nullptr;
    // The cached object starts with no references; the AddRef below plays the cache's own
    // reference.
    ASSERT_EQ(CComObjectCached<CSample>::CreateInstance(&cached), S_OK);
    cached->AddRef();  // the cache's reference
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
    {
        // Any reference beyond the cache's locks the module, and the lock goes away again when
        // this one is dropped.
        CComPtr<IOther> user(cached);
        EXPECT_EQ(Com::ModuleLockCount(), locksBefore + 1);
    }
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
    cached->Release();
    EXPECT_EQ(g_alive, 0);

    // The no-lock variant never touches the module count, even while an interface reference is
    // held.
    CComObjectNoLock<CSample>* free = nullptr;
    ASSERT_EQ(CComObjectNoLock<CSample>::CreateInstance(&free), S_OK);
    CComPtr<ISecond> held(free);
    EXPECT_EQ(Com::ModuleLockCount(), locksBefore);
}

TEST(ComObject, FreeThreadedCountSurvivesManyThreads)
{
    CComPtr<ISecond> object;
    ASSERT_EQ(CSample::CreateInstance(&object), S_OK);
    std::vector<std::thread> threads;
    // Eight threads each make 10000 CComPtr copies and 10000 QueryInterface results. That is
    // 160000 AddRef calls racing with the same number of Release calls on one count.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CComPtr<ISecond> copy(object);
                CComQIPtr<IOther> other(copy);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // AddRef returning exactly 2 shows the count went back to the single reference `object` holds,
    // with no lost update.
    EXPECT_EQ(object.p->AddRef(), 2u);
    object.p->Release();
    object.Release();
    EXPECT_EQ(g_alive, 0);
}

// Adapts CSample::CreateInstance to the creator signature that RegisterBuiltInClass takes.
HRESULT CreateSample(IUnknown* outer, REFIID riid, void** object)
{
    return CSample::CreateInstance(outer, riid, object);
}

using BuiltInClasses = RegistryTestFolder;

TEST_F(BuiltInClasses, AreCreatedByClsidAndProgIdBeforeTheRegistry)
{
    // A registry entry for the same class that would fail to load.
    CRegKey key;
    // The registry names this CLSID's server as a file that does not exist. Before registration,
    // creation fails with CO_E_DLLNOTFOUND; afterwards, success shows the built-in class is
    // consulted first.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, ("CLSID\\" + Platform::GuidToString(CLSID_Sample) + "\\InprocServer32").c_str()),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(nullptr, (m_folder + "/missing.so").c_str()), ERROR_SUCCESS);
    CComPtr<IOther> other;
    EXPECT_EQ(other.CoCreateInstance(CLSID_Sample), CO_E_DLLNOTFOUND);

    Com::RegisterBuiltInClass(CLSID_Sample, "KvTest.Sample", &CreateSample);
    EXPECT_EQ(other.CoCreateInstance(CLSID_Sample), S_OK);
    other.Release();
    // The ProgID is matched without regard to case: "kvtest.SAMPLE" finds "KvTest.Sample".
    EXPECT_EQ(other.CoCreateInstance(u"kvtest.SAMPLE"), S_OK);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_Sample, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IUnknown> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
    CComPtr<IUnknown> aggregated;
    // The built-in factory refuses an outer object with CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(made, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    Com::UnregisterBuiltInClass(CLSID_Sample);

    CLSID clsid;
    // Once unregistered, the ProgID resolves to nothing because the registry holds no ProgID key.
    // Parsing the CLSID text still works without any registration.
    EXPECT_EQ(CLSIDFromProgID(u"KvTest.Sample", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{A1A1A1A1-0000-4000-8000-0000000000C1}", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Sample);
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_Sample, &text), S_OK);
    EXPECT_EQ(std::u16string_view(text), u"{A1A1A1A1-0000-4000-8000-0000000000C1}");
    CoTaskMemFree(text);
    CComPtr<IOther> unknownClass;
    // An interface ID used as a class ID finds neither a built-in class nor a registry entry.
    EXPECT_EQ(unknownClass.CoCreateInstance(IID_IOther), REGDB_E_CLASSNOTREG);
}

using RegistryScripts = RegistryTestFolder;

// Returns the names of a key's direct subkeys, or an empty list when the key cannot be opened.
// Enumeration stops at the first EnumKey failure.
std::vector<std::string> SubKeys(HKEY root, const char* name)
{
    CRegKey key;
    std::vector<std::string> names;
    if (key.Open(root, name, KEY_READ) != ERROR_SUCCESS)
        return names;
    char buffer[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass because EnumKey writes the name length back into `size`, which then
        // sizes the string built below.
        DWORD size = sizeof buffer;
        if (key.EnumKey(i, buffer, &size) != ERROR_SUCCESS)
            break;
        names.emplace_back(buffer, size);
    }
    return names;
}

TEST_F(RegistryScripts, RemoveWhatTheyWroteAndKeepSharedRootsAndForeignKeys)
{
    // The script is a NoRemove root "Shared" holding two keys. "%NAME%" has a default value, a
    // Module value and a subkey "Sub". "Forced" is ForceRemove with a subkey "Inner".
    Com::RegistryScriptKey shared{.name = "Shared", .mode = Com::RegistryKeyMode::NoRemove};
    Com::RegistryScriptKey owned{.name = "%NAME%", .hasDefault = true, .defaultValue = "100%% %NAME% %OTHER%"};
    owned.values.push_back({"Module", "%MODULE%"});
    owned.subKeys.push_back({.name = "Sub"});
    Com::RegistryScriptKey forced{.name = "Forced", .mode = Com::RegistryKeyMode::ForceRemove};
    forced.subKeys.push_back({.name = "Inner"});
    shared.subKeys = {owned, forced};
    const std::vector<Com::RegistryScriptKey> script = {shared};
    // Expansion gives "%NAME%" → "Thing" and "%%" → "%". "%OTHER%" has no replacement and stays as
    // written.
    const Com::RegistryReplacements replacements = {{"NAME", "Thing"}, {"MODULE", "/opt/kv/x.so"}};

    // Something of someone else's under the forced key goes on registration.
    CRegKey key;
    // A foreign subkey under the ForceRemove key; registration deletes the existing subtree before
    // writing, so only "Inner" remains.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Shared\\Forced\\Stale"), ERROR_SUCCESS);
    ASSERT_EQ(Com::RunRegistryScript(HKEY_CLASSES_ROOT, script, replacements, true), S_OK);
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, "Shared\\Forced"), std::vector<std::string>{"Inner"});
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "Shared\\Thing", KEY_READ), ERROR_SUCCESS);
    CStringA text;
    EXPECT_EQ(key.QueryStringValue(nullptr, text), ERROR_SUCCESS);
    EXPECT_EQ(text, "100% Thing %OTHER%");
    EXPECT_EQ(key.QueryStringValue("Module", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/opt/kv/x.so");

    // A key someone else put below ours keeps ours; the shared root stays.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Shared\\Thing\\Foreign"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Shared\\Neighbour"), ERROR_SUCCESS);
    key.Close();
    // On removal Shared survives because it is NoRemove, and Neighbour survives because it is not
    // in the script. Forced goes entirely. Thing stays because of Foreign, but loses the Module
    // value the script wrote.
    ASSERT_EQ(Com::RunRegistryScript(HKEY_CLASSES_ROOT, script, replacements, false), S_OK);
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, "Shared"), (std::vector<std::string>{"Neighbour", "Thing"}));
    EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT, "Shared\\Thing"), std::vector<std::string>{"Foreign"});
    ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, "Shared\\Thing", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryStringValue("Module", text), ERROR_FILE_NOT_FOUND);
    // Unregistering twice is harmless.
    EXPECT_EQ(Com::RunRegistryScript(HKEY_CLASSES_ROOT, script, replacements, false), S_OK);
}

}  // namespace
