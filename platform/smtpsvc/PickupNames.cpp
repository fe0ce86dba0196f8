#include "platform/smtpsvc/PickupNames.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace SmtpSvc {
namespace {

// FNV-1a: the same digest of a name in every process and build.
std::string Digest(std::string_view name)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text, 10);
}

bool HasEml(std::string_view name)
{
    if (name.size() <= 4 || name[name.size() - 4] != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - 3);
    return (tail[0] | 0x20) == 'e' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'l';
}

}  // namespace

std::string FitPickupName(std::string_view name, std::string_view tag, size_t room)
{
    const size_t tailSize = HasEml(name) ? 4 : 0;
    const std::string_view stem = name.substr(0, name.size() - tailSize);
    const std::string_view tail = name.substr(name.size() - tailSize);
    if (stem.size() + tag.size() + tail.size() + room <= NAME_MAX)
        return std::string(stem).append(tag).append(tail);
    const std::string digest = "." + Digest(name);
    const size_t fixed = digest.size() + tag.size() + tail.size() + room;
    size_t keep = NAME_MAX > fixed ? NAME_MAX - fixed : 0;
    // Not inside a UTF-8 sequence, which has at most three bytes after its
    // first: a longer run of such bytes is no UTF-8, and is cut where it
    // stands. So the name keeps its first byte, and is never hidden.
    for (int back = 0; back < 3 && keep > 1 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80; ++back)
        --keep;
    return std::string(stem.substr(0, keep)).append(keep > 0 ? digest : digest.substr(1)).append(tag).append(tail);
}

std::string SetAsideName(std::string_view name, std::string_view suffix, unsigned attempt)
{
    std::string tag;
    if (attempt >= 100) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tag = "." + std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "-" + std::to_string(now.tv_nsec) +
              "-" + std::to_string(attempt);
    } else if (attempt > 0) {
        tag = "." + std::to_string(attempt + 1);
    }
    return FitPickupName(name, tag, suffix.size()).append(suffix);
}

}  // namespace SmtpSvc
