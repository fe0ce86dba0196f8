// What any next hop's replies must give a client's transaction; shared by
// the fuzzer and the test that replays its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NextHopReplyFuzz {

// The bytes are a next hop's side of the talk: pieces split at zero bytes,
// each written as it stands, the first as the greeting, each further one in
// answer to one command (after a 354 the message is read first); after the
// last piece the connection is closed. A transaction (MAIL, two RCPT, the
// message) runs against it. True when every reply the client would be
// given is whole: a 5xx only where the next hop sent that whole reply, no
// line longer than a reply line may be, and a message taken only with a 2xx.
bool ClientGetsOnlyWholeReplies(const uint8_t* data, size_t size);

}  // namespace NextHopReplyFuzz
