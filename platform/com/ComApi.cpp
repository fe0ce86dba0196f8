/*
 * A small in-process COM runtime. Classes registered in-process are created through their creator
 * function; any other class is looked up in the registry's InprocServer32 value, and its module is
 * loaded once and kept in a list until CoFreeUnusedLibraries finds that it may be unloaded. One
 * recursive mutex guards both lists. CoCreateInstance tries the registered classes first, then
 * gets a class factory through CoGetClassObject and creates from it. ProgIDs resolve against the
 * registered classes, then the registry, the user's classes before the machine's.
 */
#include "platform/com/ComApi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ErrorInfo.h"
#include "platform/com/ObjectRoot.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"

namespace {

struct BuiltInClass {
    CLSID clsid;
    std::string progId;
    Com::CreatorFunc creator;
};

// canUnloadNow may be null; such a module is never unloaded.
struct LoadedServer {
    std::string path;
    HMODULE module;
    DllGetClassObjectFunc getClassObject;
    DllCanUnloadNowFunc canUnloadNow;
};

// Recursive: a module's start-up code may create objects itself.
std::recursive_mutex g_lock;
std::vector<BuiltInClass> g_builtIn;
std::vector<LoadedServer> g_servers;

// The creator is copied out under the lock and called after it is released.
bool FindBuiltIn(REFCLSID clsid, Com::CreatorFunc& creator)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    for (const BuiltInClass& entry : g_builtIn)
        if (entry.clsid == clsid) {
            creator = entry.creator;
            return true;
        }
    return false;
}

// A string value of a class key: the user's classes first, then the machine's.
// `hive` tells which registry file it came from.
bool ReadClassesValue(const std::string& keyName, const char* valueName, CStringA& value,
                      Platform::RegistryHive* hive = nullptr)
{
    const struct {
        HKEY root;
        std::string name;
        Platform::RegistryHive hive;
    } roots[] = {
        {HKEY_CURRENT_USER, "Software\\Classes\\" + keyName, Platform::RegistryHive::CurrentUser},
        {HKEY_CLASSES_ROOT, keyName, Platform::RegistryHive::Machine},
    };
    // The first root where both the key opens and the value reads wins.
    for (const auto& entry : roots) {
        CRegKey key;
        if (key.Open(entry.root, entry.name.c_str(), KEY_READ) == ERROR_SUCCESS &&
            key.QueryStringValue(valueName, value) == ERROR_SUCCESS) {
            if (hive)
                *hive = entry.hive;
            return true;
        }
    }
    return false;
}

// Loads the class module at `path` once; the caller holds g_lock.
HRESULT LoadServerFile(const std::string& path, DllGetClassObjectFunc& getClassObject)
{
    // Paths are compared as exact strings.
    for (const LoadedServer& server : g_servers)
        if (server.path == path) {
            getClassObject = server.getClassObject;
            return S_OK;
        }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<DllGetClassObjectFunc>(GetProcAddress(module, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(GetProcAddress(module, "DllCanUnloadNow"));
    // A module without DllGetClassObject is freed again and not recorded.
    if (!get) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    g_servers.push_back(LoadedServer{path, module, get, canUnload});
    getClassObject = get;
    return S_OK;
}

HRESULT LoadServer(REFCLSID clsid, DllGetClassObjectFunc& getClassObject)
{
    CStringA path;
    Platform::RegistryHive hive = Platform::RegistryHive::Machine;
    // A null value name reads the key's default value; an empty path counts as not registered.
    if (!ReadClassesValue("CLSID\\" + Platform::GuidToString(clsid) + "\\InprocServer32", nullptr, path, &hive) ||
        path.IsEmpty())
        return REGDB_E_CLASSNOTREG;
    // The registry names the code this process runs: it is loaded only from
    // a registry file no other user can change.
    const std::string distrust = Platform::CheckRegistryFileTrust(hive);
    // A non-empty result is the reason the hive is distrusted; it is reported as error info.
    if (!distrust.empty()) {
        Com::ReportError(E_ACCESSDENIED, distrust.c_str());
        return E_ACCESSDENIED;
    }

    // CoGetClassObject already holds this lock; the recursive mutex lets it be taken again.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return LoadServerFile(path.str(), getClassObject);
}

// An instance from a class factory, which is released again.
HRESULT CreateFromFactory(IClassFactory* factory, IUnknown* outer, REFIID riid, void** object)
{
    // The factory reference is released whether or not creation succeeded, so the caller's
    // reference is consumed.
    const HRESULT hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

std::string AsciiProgId(LPCOLESTR progId)
{
    return Platform::ToNarrow(progId);
}

}  // namespace

// No apartment state is kept; these always succeed.
HRESULT CoInitialize(void*)
{
    return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Com::CreatorFunc creator = nullptr;
    // Registered classes get a factory wrapping their creator, with no registry lookup.
    if (FindBuiltIn(clsid, creator))
        return Com::CreateClassFactory(creator, riid, object);
    // Under the lock: the module cannot be unloaded before its class factory,
    // which locks it, exists.
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    DllGetClassObjectFunc getClassObject = nullptr;
    const HRESULT hr = LoadServer(clsid, getClassObject);
    if (FAILED(hr))
        return hr;
    // Called while still holding the lock.
    return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Com::CreatorFunc creator = nullptr;
    // Registered classes are created directly, with no factory.
    if (FindBuiltIn(clsid, creator))
        return creator(outer, riid, object);
    IClassFactory* factory = nullptr;
    const HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // CreateFromFactory consumes the factory reference.
    return FAILED(hr) ? hr : CreateFromFactory(factory, outer, riid, object);
}

void CoFreeUnusedLibraries()
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    for (auto it = g_servers.begin(); it != g_servers.end();) {
        // A module without DllCanUnloadNow, or answering anything but S_OK, stays loaded.
        if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
            FreeLibrary(it->module);
            it = g_servers.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const std::string name = AsciiProgId(progId);
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        // ProgIDs match without regard to case; an empty ProgID never matches.
        for (const BuiltInClass& entry : g_builtIn)
            if (!entry.progId.empty() && Platform::CompareNoCase<char>(entry.progId, name) == 0) {
                *clsid = entry.clsid;
                return S_OK;
            }
    }
    CStringA text;
    // A name holding a backslash is refused, so it cannot reach a deeper key under the class
    // roots.
    if (name.empty() || name.find('\\') != std::string::npos || !ReadClassesValue(name + "\\CLSID", nullptr, text) ||
        !Platform::GuidFromString(text.view(), *clsid))
        return CO_E_CLASSSTRING;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    // Text starting with a brace is read as a GUID; anything else is taken as a ProgID.
    if (text[0] == u'{')
        return Platform::GuidFromString(AsciiProgId(text), *clsid) ? S_OK : CO_E_CLASSSTRING;
    return CLSIDFromProgID(text, clsid);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    const std::u16string wide = Platform::GuidToWideString(clsid);
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    std::memcpy(*text, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    return S_OK;
}

void* CoTaskMemAlloc(SIZE_T size)
{
    // A request for zero bytes still gets a one-byte block.
    return std::malloc(size ? size : 1);
}

void* CoTaskMemRealloc(void* memory, SIZE_T size)
{
    // Size zero becomes one byte, so the block stays allocated instead of being freed.
    return std::realloc(memory, size ? size : 1);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

namespace Com {

void RegisterBuiltInClass(REFCLSID clsid, const char* progId, CreatorFunc creator)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Registering a CLSID again replaces its ProgID and creator in place.
    for (BuiltInClass& entry : g_builtIn)
        if (entry.clsid == clsid) {
            entry.progId = progId ? progId : "";
            entry.creator = creator;
            return;
        }
    g_builtIn.push_back(BuiltInClass{clsid, progId ? progId : "", creator});
}

void UnregisterBuiltInClass(REFCLSID clsid)
{
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    std::erase_if(g_builtIn, [&](const BuiltInClass& entry) { return entry.clsid == clsid; });
}

HRESULT CreateInstanceFromModule(const char* modulePath, REFCLSID clsid, IUnknown* outer, REFIID riid,
                                 void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!modulePath || !*modulePath)
        return E_INVALIDARG;
    IClassFactory* factory = nullptr;
    {
        // The lock covers loading and getting the factory, so the module cannot be unloaded
        // between the two; the instance is created after it is released.
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        DllGetClassObjectFunc getClassObject = nullptr;
        const HRESULT hr = LoadServerFile(modulePath, getClassObject);
        if (FAILED(hr))
            return hr;
        const HRESULT got = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(got))
            return got;
    }
    return CreateFromFactory(factory, outer, riid, object);
}

}  // namespace Com
