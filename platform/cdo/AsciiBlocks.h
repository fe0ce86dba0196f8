// Scans and copies over whole bodies, a block of fixed size at a time and
// without a branch per unit, which the compiler turns into vector code
// (bodies are looked at whole, several times each).
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace Cdo {

inline constexpr size_t kUnitBlock = 64;

// Whether every unit of `text` is below 0x80.
template <class Unit>
bool AllBelow0x80(std::basic_string_view<Unit> text)
{
    using Bits = std::make_unsigned_t<Unit>;
    size_t at = 0;
    for (; at + kUnitBlock <= text.size(); at += kUnitBlock) {
        Bits any = 0;
        for (size_t k = 0; k < kUnitBlock; ++k)
            any |= static_cast<Bits>(text[at + k]);
        if (any >= 0x80)
            return false;
    }
    Bits any = 0;
    for (; at < text.size(); ++at)
        any |= static_cast<Bits>(text[at]);
    return any < 0x80;
}

// The `count` units at `from` converted one by one into those at `to`
// (ASCII between bytes and UTF-16); the two do not overlap.
template <class From, class To>
void ConvertUnits(const From* __restrict from, size_t count, To* __restrict to)
{
    size_t at = 0;
    for (; at + kUnitBlock <= count; at += kUnitBlock)
        for (size_t k = 0; k < kUnitBlock; ++k)
            to[at + k] = static_cast<To>(from[at + k]);
    for (; at < count; ++at)
        to[at] = static_cast<To>(from[at]);
}

}  // namespace Cdo
