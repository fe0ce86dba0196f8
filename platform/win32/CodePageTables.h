// The own conversion tables of the single-byte Windows code pages.
#pragma once

#include <cstddef>

namespace Platform::CodePageTables {

struct Entry {
    unsigned codePage;
    const char16_t* toUnicode;  // 256 entries, a bijection
};

extern const Entry kTables[];
extern const size_t kTableCount;

}  // namespace Platform::CodePageTables
