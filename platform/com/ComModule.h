// The module object of a class module (a library whose classes are created
// through the registry): its object map and what stands behind the four
// exports.
//
//   CComModule g_module(KV_THIS_MODULE, {Com::ObjectEntry<CThing>(&kThingRegistration)});
//   KV_COM_MODULE_EXPORTS(g_module)
//
// A module class that does more on registration hides DllRegisterServer and
// DllUnregisterServer with its own.
// Compiled into each module (hidden), so the lock count it reads is that
// module's own.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ObjectRoot.h"
#include "platform/com/RegistryScript.h"
#include "platform/win32/Module.h"

namespace Com {

struct ObjectMapEntry {
    const CLSID* clsid;
    CreatorFunc createInstance;
    HRESULT (*createClassObject)(CreatorFunc creator, REFIID riid, void** object);
    const ClassRegistration* registration;  // null: not written to the registry
};

template <class T>
KV_COM_LOCAL ObjectMapEntry ObjectEntry(const ClassRegistration* registration = nullptr)
{
    return ObjectMapEntry{&T::GetObjectCLSID(), &T::CreateInstance, &CreateClassFactory, registration};
}

// Writes or removes the module's scripts, then its classes' (on registration;
// the other way round on removal), below HKEY_CLASSES_ROOT or, per user,
// HKEY_CURRENT_USER\Software\Classes. "%MODULE%" is `modulePath`.
KV_COM_API HRESULT UpdateModuleRegistry(const std::string& modulePath,
                                        const std::vector<RegistryScriptKey>& moduleScripts,
                                        const std::vector<ObjectMapEntry>& objects,
                                        const RegistryReplacements& replacements, bool doRegister, bool perUser);

}  // namespace Com

class KV_COM_LOCAL CComModule {
public:
    CComModule(HMODULE self, std::vector<Com::ObjectMapEntry> objects)
        : m_self(self), m_objects(std::move(objects))
    {
    }

    LONG Lock() { return Com::ModuleLock(); }
    LONG Unlock() { return Com::ModuleUnlock(); }
    LONG GetLockCount() const { return Com::ModuleLockCount(); }

    HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

    HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) const
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        for (const Com::ObjectMapEntry& entry : m_objects)
            if (*entry.clsid == clsid)
                return entry.createClassObject(entry.createInstance, riid, object);
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // A script run before the classes on registration (after them on removal),
    // e.g. Com::AppIdScript, and the replacements its texts use ("APPID").
    void AddRegistryScript(std::vector<Com::RegistryScriptKey> keys)
    {
        m_scripts.insert(m_scripts.end(), keys.begin(), keys.end());
    }
    void AddReplacement(std::string name, std::string value)
    {
        m_replacements.emplace_back(std::move(name), std::move(value));
    }

    HRESULT RegisterServer(bool perUser = false) const { return Update(true, perUser); }
    HRESULT UnregisterServer(bool perUser = false) const { return Update(false, perUser); }
    HRESULT DllRegisterServer() const { return RegisterServer(); }
    HRESULT DllUnregisterServer() const { return UnregisterServer(); }

    // The module's file as ANSI text (what InprocServer32 holds).
    std::string GetModuleFileName() const
    {
        char path[4096];
        const DWORD length = GetModuleFileNameA(m_self, path, sizeof path);
        return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
    }

private:
    HRESULT Update(bool doRegister, bool perUser) const
    {
        const std::string path = GetModuleFileName();
        if (path.empty())
            return E_FAIL;
        return Com::UpdateModuleRegistry(path, m_scripts, m_objects, m_replacements, doRegister, perUser);
    }

    HMODULE m_self;
    std::vector<Com::ObjectMapEntry> m_objects;
    std::vector<Com::RegistryScriptKey> m_scripts;
    Com::RegistryReplacements m_replacements;
};

// The four exports of a class module, answered by its module object.
#define KV_COM_MODULE_EXPORTS(module)                                                                  \
    extern "C" KV_COM_API HRESULT DllCanUnloadNow() { return (module).DllCanUnloadNow(); }              \
    extern "C" KV_COM_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)          \
    {                                                                                                  \
        return (module).DllGetClassObject(clsid, riid, object);                                        \
    }                                                                                                  \
    extern "C" KV_COM_API HRESULT DllRegisterServer() { return (module).DllRegisterServer(); }          \
    extern "C" KV_COM_API HRESULT DllUnregisterServer() { return (module).DllUnregisterServer(); }
