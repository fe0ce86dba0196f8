// What any envelope address text must give in the parser that MAIL, RCPT
// and the pickup envelope share; shared by the fuzzer and the test that
// replays its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace EnvelopeAddressFuzz {

// The bytes are the text after "MAIL FROM:" (or "RCPT TO:"). True when
// what the parser keeps, sent on as "<address>", reads back as the same
// address with no parameters (so the next hop reads what we read), it never
// starts with "@", and the pickup envelope's parser reads the address as
// MAIL and RCPT do.
bool WhatWeSendReadsBackAsWhatWeRead(const uint8_t* data, size_t size);

}  // namespace EnvelopeAddressFuzz
