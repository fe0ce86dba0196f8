/*
 * Reads a descriptor to its end into a list of blocks. A regular file gets one block sized from
 * fstat, and anything else gets blocks that double in size. One block is moved into `bytes` as it
 * is, while several are joined once at the end. No read asks for more than one byte past the cap.
 */
#include "platform/smtpsvc/MessageBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace SmtpSvc {
namespace {

// Pipe blocks start small (most messages are) and double up to a limit.
constexpr size_t kFirstPipeBlock = 64 * 1024;
constexpr size_t kLargestPipeBlock = 8 * 1024 * 1024;

}  // namespace

bool ReadMessageBytes(int fd, std::string& bytes, size_t cap)
{
    // One byte past the cap tells a larger input.
    const size_t limit = cap == SIZE_MAX ? cap : cap + 1;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::vector<std::string> blocks;
    size_t filled = 0;  // bytes in the last block
    size_t total = 0;
    for (;;) {
        if (blocks.empty() || filled == blocks.back().size()) {
            // A regular file of 1000 bytes gets a block of 1001. The first read fills 1000, and
            // the next, with room left, returns 0. A pipe gets 64 KB, then 128 KB, and so on up to
            // 8 MB per block.
            const size_t wanted = !blocks.empty() ? std::min(blocks.back().size() * 2, kLargestPipeBlock)
                                  : regular       ? static_cast<size_t>(info.st_size) + 1
                                                  : kFirstPipeBlock;
            // limit - total keeps a block within what the cap still allows. The max with 1 keeps
            // every block non-empty, so a read always has room to report the end.
            const size_t size = std::max<size_t>(std::min(wanted, limit - total), 1);
            blocks.emplace_back(size, '\0');
            filled = 0;
        }
        std::string& block = blocks.back();
        ssize_t n = 0;
        do
            n = read(fd, block.data() + filled, block.size() - filled);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
        total += static_cast<size_t>(n);
        if (total > cap) {
            errno = EFBIG;
            return false;
        }
    }
    blocks.back().resize(filled);
    if (blocks.size() == 1) {
        bytes = std::move(blocks.back());
        return true;
    }
    bytes.clear();
    bytes.reserve(total);
    for (std::string& block : blocks) {
        bytes += block;
        // Each block's memory is released once it is copied, so the joined bytes never sit beside
        // a full second copy.
        std::string().swap(block);
    }
    return true;
}

}  // namespace SmtpSvc
