// What any registry file must give its reader; shared by the fuzzer and the
// test that replays its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RegistryTextFuzz {

// The bytes as a registry file of the machine: read, and when they are one,
// written again and read back. True when no damage was found in what was
// written, and what was read back holds the same keys and values, written
// the same way again.
bool WrittenTextReadsBackTheSame(const uint8_t* data, size_t size);

}  // namespace RegistryTextFuzz
