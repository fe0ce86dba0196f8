// Registry entries of a class module, written when the module is registered
// and removed when it is unregistered.
//
// Each key has a removal mode: a Normal key is removed on unregistration once
// no subkey is left in it (keys others added keep it); a NoRemove key (shared
// roots such as CLSID and AppID) is never removed, only what the script put
// below it; a ForceRemove key is removed with everything below it, and on
// registration replaced as a whole. "%NAME%" in names and texts is replaced
// from the replacement list ("%%" is a '%').
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/registry/Registry.h"

namespace Com {

enum class RegistryKeyMode { Normal, NoRemove, ForceRemove };

struct RegistryScriptValue {
    std::string name{};
    std::string text{};  // a REG_SZ value
};

struct RegistryScriptKey {
    std::string name{};
    RegistryKeyMode mode = RegistryKeyMode::Normal;
    bool hasDefault = false;
    std::string defaultValue{};  // REG_SZ, when hasDefault
    std::vector<RegistryScriptValue> values{};
    std::vector<RegistryScriptKey> subKeys{};
};

using RegistryReplacements = std::vector<std::pair<std::string, std::string>>;

// Writes (doRegister) or removes the keys below `root`; the first failure ends
// it and is returned as an HRESULT.
KV_COM_API HRESULT RunRegistryScript(HKEY root, const std::vector<RegistryScriptKey>& keys,
                                     const RegistryReplacements& replacements, bool doRegister);

// The entries of one creatable class.
struct ClassRegistration {
    const char* description = nullptr;               // "PostCategorize Class"
    const char* progId = nullptr;                    // "KvOrdzSink.PostCategorize.1"; may be null
    const char* versionIndependentProgId = nullptr;  // "KvOrdzSink.PostCategorize"; may be null
    const char* threadingModel = "Both";             // "Free", "Apartment", "Both"
    const char* appId = nullptr;                     // value AppID of the class key; may be null
    const char* typeLib = nullptr;                   // value of the TypeLib subkey; may be null
    bool programmable = false;                       // adds the Programmable subkey
};

// The standard class script (below the classes root): the ProgIDs with their
// CLSID (and CurVer), and CLSID\{clsid} with ProgID, VersionIndependentProgID,
// InprocServer32 = "%MODULE%" with ThreadingModel, AppID and TypeLib.
KV_COM_API std::vector<RegistryScriptKey> ClassScript(REFCLSID clsid, const ClassRegistration& registration);

// The application identifier's script (below the classes root): AppID\%APPID%
// with `description`, and AppID\<moduleFileName> with value AppID = %APPID%.
KV_COM_API std::vector<RegistryScriptKey> AppIdScript(const char* moduleFileName, const char* description);

}  // namespace Com
