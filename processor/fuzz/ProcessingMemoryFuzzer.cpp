// Any bytes as a message through the whole processing: its peak heap stays
// within a few bytes per message byte of the cost of any message
// (ProcessingMemoryEntry.h), so that libFuzzer finds what expands.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "processor/fuzz/ProcessingMemoryEntry.h"
#include "base/tests/support/HeapPeak.h"

// The processing library holds a copy of the static base library, as it
// does in an installation, and so does this program: the same globals
// twice, each used by its own code, which is no fault.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!HeapPeak::Available()) {
        std::fprintf(stderr, "processing_memory_fuzzer: this build does not count allocations\n");
        __builtin_trap();
    }
    std::fprintf(stderr, "processing_memory_fuzzer: any message costs %zu bytes\n", ProcessingMemory::Baseline());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ProcessingMemory::Measured measured =
        ProcessingMemory::Process(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!measured.Within()) {
        std::fprintf(stderr, "processing_memory_fuzzer: the processing's heap passed its bound: %s\n",
                     measured.Describe().c_str());
        __builtin_trap();
    }
    return 0;
}
