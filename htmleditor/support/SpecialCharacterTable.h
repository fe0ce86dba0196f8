// The characters the picker offers, in the order of its grid: each with its
// HTML entity name (with the leading "&", without the closing ";") and its
// UTF-16 code. Polish letters that have no entity name carry their number
// ("&#260").
#pragma once

#include <vector>

namespace SpecialCharacters {

struct Entry {
    const char16_t* name;
    char16_t code;
};

const std::vector<Entry>& Table();

}  // namespace SpecialCharacters
