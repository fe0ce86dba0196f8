// Looking for a few UTF-16 units in a long text eight units at a time: the
// scans of a body for a tag's "<", a line feed or a footer's first
// character spend most of their time on units that are none of those.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace UnitSearch {

// Index of the first unit at or after `from` that is one of `units`;
// text.size() when there is none (or `from` is past the end).
template <size_t N>
size_t FirstOf(std::u16string_view text, size_t from, const char16_t (&units)[N])
{
    using Block = uint16_t __attribute__((vector_size(16)));
    constexpr size_t kBlock = sizeof(Block) / sizeof(uint16_t);
    Block wanted[N];
    // The unit is converted to the lane type first: clang 14 crashes on a
    // vector plus a char16_t inside a template.
    for (size_t k = 0; k < N; ++k)
        wanted[k] = Block{} + static_cast<uint16_t>(units[k]);
    size_t i = from;
    for (; i + kBlock <= text.size(); i += kBlock) {
        Block block;
        std::memcpy(&block, text.data() + i, sizeof block);
        Block hits{};
#pragma GCC unroll 8
        for (size_t k = 0; k < N; ++k)
            hits |= block == wanted[k];
        uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        if ((halves[0] | halves[1]) == 0)
            continue;
        // A hit is all ones in its unit's 16 bits; the first unit is lowest.
        if constexpr (std::endian::native == std::endian::little) {
            return halves[0] != 0 ? i + static_cast<size_t>(std::countr_zero(halves[0])) / 16
                                  : i + 4 + static_cast<size_t>(std::countr_zero(halves[1])) / 16;
        }
        break;
    }
    for (; i < text.size(); ++i) {
        for (const char16_t unit : units) {
            if (text[i] == unit)
                return i;
        }
    }
    return text.size();
}

}  // namespace UnitSearch
