/*
 * Turns trees of keys into registry writes and removals, and builds the standard trees for a
 * creatable class and for an application identifier. RunRegistryScript hands each top-level key to
 * the recursive Register or Unregister. Both expand "%NAME%" in key names, value names and texts
 * through Replace before each registry call. Register creates a key, sets its values, then
 * descends into its subkeys. Unregister descends first, deletes the script's values, and deletes
 * the key itself only when it is Normal and has no subkeys left. The first failing call ends the
 * walk, and whatever was already written or removed stays that way.
 */
#include "platform/com/RegistryScript.h"

#include "platform/registry/RegKey.h"

namespace Com {
namespace {

// Looks up the text between a '%' and the next '%' in `replacements`, and the first pair whose key
// matches wins. "%%" gives one '%'. A '%' with no later '%' is copied as it is. An unknown name
// keeps its opening '%', and scanning resumes right after it, so its closing '%' can open the next
// placeholder: with MODULE = a.dll, "%X%MODULE%" becomes "%Xa.dll".
std::string Replace(const std::string& text, const RegistryReplacements& replacements)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        if (close == std::string::npos) {
            out.push_back(text[i]);
            continue;
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out.push_back('%');
            i = close;
            continue;
        }
        bool replaced = false;
        for (const auto& [key, value] : replacements)
            if (key == name) {
                out += value;
                replaced = true;
                break;
            }
        if (replaced)
            i = close;
        else
            out.push_back('%');  // not ours: kept as written
    }
    return out;
}

// ERROR_SUCCESS maps to S_OK; any other Win32 status is wrapped with HRESULT_FROM_WIN32.
HRESULT FromStatus(LONG status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT Register(HKEY parent, const RegistryScriptKey& script, const RegistryReplacements& replacements)
{
    const std::string name = Replace(script.name, replacements);
    // A ForceRemove key is deleted with all its subkeys first, so it holds only what the script
    // writes; a key that does not exist yet is not an error.
    if (script.mode == RegistryKeyMode::ForceRemove) {
        const LONG status = RegDeleteTreeA(parent, name.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return FromStatus(status);
    }
    CRegKey key;
    LONG status = key.Create(parent, name.c_str());
    // Each registry call runs only while every earlier one succeeded, so the first failure status
    // is the one returned.
    if (status == ERROR_SUCCESS && script.hasDefault)
        status = key.SetStringValue(nullptr, Replace(script.defaultValue, replacements).c_str());
    for (const RegistryScriptValue& value : script.values) {
        if (status != ERROR_SUCCESS)
            break;
        status = key.SetStringValue(Replace(value.name, replacements).c_str(),
                                    Replace(value.text, replacements).c_str());
    }
    if (status != ERROR_SUCCESS)
        return FromStatus(status);
    // Subkeys are written only after this key and all of its values succeeded.
    for (const RegistryScriptKey& subKey : script.subKeys) {
        const HRESULT hr = Register(key, subKey, replacements);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT Unregister(HKEY parent, const RegistryScriptKey& script, const RegistryReplacements& replacements)
{
    const std::string name = Replace(script.name, replacements);
    // A ForceRemove key goes with everything below it, including keys the script did not write; a
    // missing key counts as already removed.
    if (script.mode == RegistryKeyMode::ForceRemove) {
        const LONG status = RegDeleteTreeA(parent, name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
    }
    CRegKey key;
    // Write access is needed because values and subkeys are deleted through this handle; a missing
    // key means nothing to remove.
    LONG status = key.Open(parent, name.c_str(), KEY_READ | KEY_WRITE);
    if (status == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (status != ERROR_SUCCESS)
        return FromStatus(status);
    // Children go first, so that their removal can leave this key empty for the subkey count
    // below.
    for (const RegistryScriptKey& subKey : script.subKeys) {
        const HRESULT hr = Unregister(key, subKey, replacements);
        if (FAILED(hr))
            return hr;
    }
    for (const RegistryScriptValue& value : script.values) {
        status = key.DeleteValue(Replace(value.name, replacements).c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return FromStatus(status);
    }
    // A NoRemove root stays once its children and values are gone.
    if (script.mode == RegistryKeyMode::NoRemove)
        return S_OK;
    // Keys that others put below it keep it.
    DWORD subKeys = 0;
    status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    key.Close();
    // Subkeys left behind return FromStatus(ERROR_SUCCESS), which is S_OK, so the key is kept
    // without an error; a failed query returns that failure. The handle is closed before the
    // parent deletes the key.
    if (status != ERROR_SUCCESS || subKeys != 0)
        return FromStatus(status);
    status = RegDeleteKeyA(parent, name.c_str());
    return status == ERROR_FILE_NOT_FOUND ? S_OK : FromStatus(status);
}

// A Normal key with a REG_SZ default value and no named values or subkeys.
RegistryScriptKey KeyWithDefault(std::string name, std::string value)
{
    RegistryScriptKey key;
    key.name = std::move(name);
    key.hasDefault = true;
    key.defaultValue = std::move(value);
    return key;
}

}  // namespace

HRESULT RunRegistryScript(HKEY root, const std::vector<RegistryScriptKey>& keys,
                          const RegistryReplacements& replacements, bool doRegister)
{
    for (const RegistryScriptKey& key : keys) {
        const HRESULT hr = doRegister ? Register(root, key, replacements) : Unregister(root, key, replacements);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Keys come out in this order: ProgID, VersionIndependentProgID, then the CLSID root. CurVer is
// added only when both ProgIDs are given. A null description becomes an empty default.
std::vector<RegistryScriptKey> ClassScript(REFCLSID clsid, const ClassRegistration& registration)
{
    const std::string clsidText = Platform::GuidToString(clsid);
    const std::string description = registration.description ? registration.description : "";
    std::vector<RegistryScriptKey> keys;
    if (registration.progId) {
        RegistryScriptKey progId = KeyWithDefault(registration.progId, description);
        progId.subKeys.push_back(KeyWithDefault("CLSID", clsidText));
        keys.push_back(std::move(progId));
    }
    if (registration.versionIndependentProgId) {
        RegistryScriptKey progId = KeyWithDefault(registration.versionIndependentProgId, description);
        progId.subKeys.push_back(KeyWithDefault("CLSID", clsidText));
        if (registration.progId)
            progId.subKeys.push_back(KeyWithDefault("CurVer", registration.progId));
        keys.push_back(std::move(progId));
    }

    RegistryScriptKey classKey = KeyWithDefault(clsidText, description);
    // ForceRemove makes registration replace any stale class key whole, and makes unregistration
    // remove all of it.
    classKey.mode = RegistryKeyMode::ForceRemove;
    if (registration.appId)
        classKey.values.push_back({"AppID", registration.appId});
    if (registration.progId)
        classKey.subKeys.push_back(KeyWithDefault("ProgID", registration.progId));
    if (registration.versionIndependentProgId)
        classKey.subKeys.push_back(KeyWithDefault("VersionIndependentProgID", registration.versionIndependentProgId));
    if (registration.programmable) {
        RegistryScriptKey programmable;
        programmable.name = "Programmable";
        programmable.mode = RegistryKeyMode::ForceRemove;
        classKey.subKeys.push_back(std::move(programmable));
    }
    // "%MODULE%" is expanded when the script runs; without a MODULE replacement it is written
    // literally.
    RegistryScriptKey server = KeyWithDefault("InprocServer32", "%MODULE%");
    if (registration.threadingModel)
        server.values.push_back({"ThreadingModel", registration.threadingModel});
    classKey.subKeys.push_back(std::move(server));
    if (registration.typeLib)
        classKey.subKeys.push_back(KeyWithDefault("TypeLib", registration.typeLib));

    RegistryScriptKey classes;
    classes.name = "CLSID";
    // NoRemove keeps the shared CLSID root and touches only this class's key below it.
    classes.mode = RegistryKeyMode::NoRemove;
    classes.subKeys.push_back(std::move(classKey));
    keys.push_back(std::move(classes));
    return keys;
}

std::vector<RegistryScriptKey> AppIdScript(const char* moduleFileName, const char* description)
{
    RegistryScriptKey module;
    module.name = moduleFileName ? moduleFileName : "";
    // "%APPID%" in both the value and the key name needs an APPID replacement when the script
    // runs.
    module.values.push_back({"AppID", "%APPID%"});
    RegistryScriptKey appIds;
    appIds.name = "AppID";
    appIds.mode = RegistryKeyMode::NoRemove;
    appIds.subKeys.push_back(KeyWithDefault("%APPID%", description ? description : ""));
    appIds.subKeys.push_back(std::move(module));
    return {std::move(appIds)};
}

}  // namespace Com
