// Reading a whole message from an open file or pipe, holding its bytes once:
// a regular file in one block of the size it has (one read fills it, one
// more finds the end), a pipe in blocks joined once at the end, never in a
// buffer grown by doubling (which holds up to three times the bytes while
// it grows, and twice as many after).
#pragma once

#include <string>

namespace SmtpSvc {

// False, with errno set, when reading fails.
bool ReadMessageBytes(int fd, std::string& bytes);

}  // namespace SmtpSvc
