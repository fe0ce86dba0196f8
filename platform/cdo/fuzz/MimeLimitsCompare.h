// What GMime builds from a message beside what the limit scan counts of it:
// shared by the fuzzer that holds the scan to GMime and the tests that
// replay its findings and hostile forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Cdo {

struct GMimeBuilt {
    size_t parts = 0;              // the message's entity, every part and embedded message
    size_t largestBlock = 0;       // fields of the largest header block
    size_t fields = 0;             // fields of all header blocks
    size_t addresses = 0;          // addresses and groups of all address fields of all messages
    size_t groups = 0;             // groups among them
    size_t groupDepth = 0;         // groups inside groups, at the deepest
    size_t largestParameters = 0;  // parameters of one Content-Type or Content-Disposition
};

GMimeBuilt BuildWithGMime(std::string_view bytes);

// What GMime builds more of than the scan counts, named; empty when the
// scan counts no less of anything.
std::string ScanShortfall(std::string_view bytes);

}  // namespace Cdo
