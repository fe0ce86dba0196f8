// Where the event-binding store keeps its items: a tree of keys below
// HKEY_LOCAL_MACHINE, one key per item, named by the item's identifier.
//
//   <root>\SourceTypes\{type}                       DisplayName
//   <root>\SourceTypes\{type}\EventTypes\{event}    DisplayName
//   <root>\SourceTypes\{type}\Sources\{source}      DisplayName
//   ...\Sources\{source}\Bindings\{event}\{binding} DisplayName, SinkClass, Enabled
//   ...\{binding}\SourceProperties                  one value per property
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/registry/Registry.h"
#include "platform/fs/FileStamp.h"

namespace SmtpSvc::SeoStore {

inline constexpr char kRootKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc\\EventSystem";
inline constexpr char kSourceTypes[] = "SourceTypes";
inline constexpr char kEventTypes[] = "EventTypes";
inline constexpr char kSources[] = "Sources";
inline constexpr char kBindings[] = "Bindings";
inline constexpr char kSourceProperties[] = "SourceProperties";
inline constexpr char kDisplayName[] = "DisplayName";
inline constexpr char kSinkClass[] = "SinkClass";
inline constexpr char kEnabled[] = "Enabled";

std::string Join(std::string_view path, std::string_view name);

// The version of the whole store (the machine registry's file): what was
// read from it holds while this is unchanged.
Platform::FileStamp Version();

// The subkey names of a key in the registry's order; none when it is absent.
LONG ListKeys(const std::string& path, std::vector<std::string>& names);
bool KeyExists(const std::string& path);
// The key with everything below it; success when it is absent.
LONG DeleteKey(const std::string& path);
// Removes `path` and then each key above it while it holds nothing (no
// values, no subkeys), up to the store's root.
void PruneEmptyKeys(const std::string& path);

// A string value; empty when it is absent or no string.
std::string ReadString(const std::string& path, const char* name);
// A REG_DWORD value, or `fallback`.
DWORD ReadDword(const std::string& path, const char* name, DWORD fallback);
LONG WriteString(const std::string& path, const char* name, std::string_view value);
LONG WriteDword(const std::string& path, const char* name, DWORD value);

struct NamedValue {
    std::string name;
    CComVariant value;
};
// Every value of a key: REG_DWORD as VT_I4, strings as VT_BSTR; others skipped.
std::vector<NamedValue> ReadValues(const std::string& path);
// Replaces every value of the key with `values` (VT_I2, VT_I4, VT_UI4 and
// VT_BOOL as REG_DWORD, VT_BSTR as REG_SZ); ERROR_INVALID_DATA for another type.
LONG ReplaceValues(const std::string& path, const std::vector<NamedValue>& values);

// An identifier in the store's form: a GUID in upper-case registry form.
// False for text that is no GUID.
bool NormalizeId(std::u16string_view text, std::string& id);

}  // namespace SmtpSvc::SeoStore
