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

bool ReadMessageBytes(int fd, std::string& bytes)
{
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::vector<std::string> blocks;
    size_t filled = 0;  // bytes in the last block
    size_t total = 0;
    for (;;) {
        if (blocks.empty() || filled == blocks.back().size()) {
            const size_t size = !blocks.empty() ? std::min(blocks.back().size() * 2, kLargestPipeBlock)
                                : regular       ? static_cast<size_t>(info.st_size) + 1
                                                : kFirstPipeBlock;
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
        std::string().swap(block);
    }
    return true;
}

}  // namespace SmtpSvc
