// The registry: keys and typed values of HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER
// and HKEY_CLASSES_ROOT (the machine's Software\Classes), kept in REGEDIT4-style
// text files. The machine's file is `registry.reg` beside the platform
// library; the user's lies in the user's application-data folder. Key and
// value names compare folding A-Z only; strings are ANSI bytes, stored and
// returned as they are.
//
// Every call sees the file as it is on disk (a changed file is read again), and
// every change rewrites the whole file through a temporary file renamed into
// place, under an advisory lock, so concurrent writers in several processes
// keep each other's changes. A damaged file reads as an empty registry: calls
// on it answer ERROR_BADDB and nothing is written over it.
#pragma once

#include <string>

#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"

struct KvRegistryKey;
using HKEY = KvRegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define KV_PREDEFINED_HKEY(v) (reinterpret_cast<HKEY>(static_cast<uintptr_t>(v)))
#define HKEY_CLASSES_ROOT KV_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER KV_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE KV_PREDEFINED_HKEY(0x80000002u)

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExA options and dispositions. A volatile key is kept like any
// other: the registry here has no separate memory-only part.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
constexpr DWORD REG_OPTION_VOLATILE = 0x0001;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Longest key name (one path component) and value name, in characters.
constexpr DWORD KV_REG_MAX_KEY_NAME = 255;
constexpr DWORD KV_REG_MAX_VALUE_NAME = 16383;

struct SECURITY_ATTRIBUTES;

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);

// Reads a value: the stored type and bytes as they are (a stored string may
// lack its terminator). A null `data` asks for type and size only; a buffer
// that is too small gives ERROR_MORE_DATA with the size needed in *dataSize.
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, const char* valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
// Deletes a subkey with everything under it; a null or empty `subKey` empties
// the key itself (its values and subkeys go, the key stays).
LSTATUS RegDeleteTreeA(HKEY key, const char* subKey);

// Enumeration: subkeys in the order of their names (A-Z folded), values in the
// order they were first set. Past the end: ERROR_NO_MORE_ITEMS. Name sizes are
// in characters: terminator included on entry, excluded on return.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                      DWORD* classSize, FILETIME* lastWriteTime);
LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD nameSize);
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime);
// Changes are on disk when the changing call returns; nothing to flush.
LSTATUS RegFlushKey(HKEY key);

namespace Platform {

enum class RegistryHive {
    Machine,      // HKEY_LOCAL_MACHINE, and HKEY_CLASSES_ROOT inside it
    CurrentUser,  // HKEY_CURRENT_USER
};

// The file that holds a hive, in file-system (UTF-8) form; empty when none can
// be found.
std::string GetRegistryFilePath(RegistryHive hive);

// Reads a REG_DWORD value (exactly four bytes) without a key handle and
// without any ANSI conversion; false when the key or value is absent, of
// another type or the hive cannot be read.
bool ReadRegistryDword(RegistryHive hive, const char* keyPath, const char* valueName, DWORD& value);

// Values that decide which code a process loads are taken only from a hive
// the process may trust: a file and folder that nobody but root and the
// process's own user can change. Empty when the hive may be trusted (or there
// is no file); otherwise why not.
std::string CheckRegistryFileTrust(RegistryHive hive);

// Test seam: keeps a hive in the given file (file-system form) instead of
// its usual place; empty restores the usual place.
void SetRegistryFileForTests(RegistryHive hive, const std::string& osPath);

}  // namespace Platform
