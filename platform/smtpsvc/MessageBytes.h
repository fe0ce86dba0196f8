// Reading a whole message from an open file or pipe, holding its bytes once:
// a regular file in one block of the size it has (one read fills it, one
// more finds the end), a pipe in blocks joined once at the end, never in a
// buffer grown by doubling (which holds up to three times the bytes while
// it grows, and twice as many after).
#pragma once

#include <cstdint>
#include <string>

namespace SmtpSvc {

// False, with errno set, when reading fails; errno EFBIG when there are
// more than `cap` bytes (nothing past cap + 1 is read, and no block is
// larger than the cap allows).
bool ReadMessageBytes(int fd, std::string& bytes, size_t cap = SIZE_MAX);

}  // namespace SmtpSvc
