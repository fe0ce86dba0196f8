// What any message must leave behind after the whole processing with a
// footer rule, under small MIME limits (platform/cdo/MimeLimits.h): either
// the limits refuse it and it passes unchanged, or nothing GMime built for
// it holds more than the limits allow, each item and the message's total:
// each message tree as its parser returned it (parts, header fields,
// parameters, addresses), the address lists of those trees after the
// processing, and every address list the processing parsed after those
// parses, counted into the message's total. The footer's own parts and
// fields, which the processing adds, are not the input's and are not
// counted. Shared by the fuzzer and the test that replays its findings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ProcessingLimits {

// Empty when the message kept within the limits; else what was past which.
std::string ProcessedPastTheLimits(std::string_view message);

// What the last call walked: the message trees GMime's parser made and the
// address lists parsed after those parses.
struct Walked {
    size_t trees = 0;
    size_t laterParses = 0;
};
Walked LastWalked();

}  // namespace ProcessingLimits
