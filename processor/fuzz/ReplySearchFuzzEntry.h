// What any pattern text and body must give in the reply search; shared by the
// fuzzer and the test that replays its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ReplySearchFuzz {

// The bytes up to the first zero byte are a pattern text, the rest a body
// (both UTF-8). True when FindEndOfReply, which reads the body for each
// line's literals and searches only the lines that can match, gives what the
// whole text compiled with the standard traits gives, or either gives up;
// and a text that does not compile is refused by both.
bool SearchAnswersAsTheWholeExpression(const uint8_t* data, size_t size);

}  // namespace ReplySearchFuzz
