// What any body must survive in the footer inserter; shared by the fuzzer and
// the test that replays its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace InserterFuzz {

// The first byte picks the body (0 HTML, 1 plain text, 2 RTF, by its value
// modulo 3), the rest is the body as UTF-8. The footer is put below the reply
// text with the shipped reply patterns; true when the new body is the old one
// with one insertion holding the footer (and the line break the inserter
// puts at the end), or the old one where the inserter declines.
bool FooterGoesInWithTheBodyKept(const uint8_t* data, size_t size);

}  // namespace InserterFuzz
