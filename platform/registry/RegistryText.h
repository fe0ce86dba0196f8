// The text form of a registry hive: REGEDIT4 sections and values.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza]
//   "AnsiCodePage"=dword:000004e2
//   "ProcessorModule"="KvOrdzProc.so"
//   @="default value"
//   "Binary"=hex:01,02,03
//   "Expand"=hex(2):25,00
//
// Strings are the stored ANSI bytes between quotes with '\' and '"' escaped;
// a string that cannot be written that way (no single terminator at its end,
// control characters) is written as hex(1), so every stored byte survives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTree.h"

namespace Platform {

// A root name a section may start with, and the path inside the hive it
// stands for (HKEY_CLASSES_ROOT is "Software\Classes" of the machine hive).
struct RegistryTextRoot {
    std::string_view name;
    std::string_view path;
};

// Reads the text into `tree`. False on damage, with a message naming the line.
bool ParseRegistryText(std::string_view text, const std::vector<RegistryTextRoot>& roots, RegistryTree& tree,
                       std::string& error);

// The text of a hive whose sections start with `rootName`.
std::string WriteRegistryText(const RegistryTree& tree, std::string_view rootName);

}  // namespace Platform
