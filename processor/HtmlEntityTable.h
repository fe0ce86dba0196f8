// The named character references known to footer detection in HTML.
#pragma once

#include <span>

struct HtmlEntity {
    const char16_t* name;
    char16_t character;
};

// 241 rows, sorted by name (case-sensitive).
std::span<const HtmlEntity> HtmlEntityTable();
