// What GMime builds from a message, walked after the parse, beside what the
// limits count of it while GMime parses (the fields' values read by
// HeaderValueCounts): shared by the fuzzer that holds the counts to GMime
// and the tests that replay its findings and hostile forms.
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
    // What GMime's decoder makes of the decoded fields' unfolded text, by a
    // model of its tokenizer (loose RFC 2047 mode), whose counts GMime does
    // not show: tokens, and encoded-word openings it scans to the end for a
    // "?=" it never finds.
    size_t largestWords = 0;   // tokens of one decoded field other than addresses
    size_t decodedWords = 0;   // tokens of all those fields
    size_t largestAddressWords = 0;  // tokens of one address field, read as text or as a phrase
    size_t mostUnended = 0;    // openings without an end, of one decoded field
};

GMimeBuilt BuildWithGMime(std::string_view bytes);

// What GMime builds more of than the limits count, named; empty when they
// count no less of anything.
std::string ScanShortfall(std::string_view bytes);

}  // namespace Cdo
