// GMime opens an iconv converter for every run of encoded words (and every
// RFC 2231 value) in one charset and closes it at once. glibc unloads a
// charset's converter module soon after its last converter is closed and
// loads it again on the next use, so names whose charsets take turns cost a
// dlopen and a dlclose each: 33,000 short words in 8 charsets take GMime
// seconds of a quiet machine and over a minute of a busy one, against a
// tenth of a second in one charset. Holding one converter of every charset
// the header fields GMime takes name keeps those modules loaded while GMime
// reads the message and it is changed: each is loaded once.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Cdo {

class CharsetConverterHold {
public:
    CharsetConverterHold() = default;
    CharsetConverterHold(const CharsetConverterHold&) = delete;
    CharsetConverterHold& operator=(const CharsetConverterHold&) = delete;
    ~CharsetConverterHold() { Release(); }

    // Holds a converter of every charset named in `bytes` (a header field's
    // value) by an encoded word ("=?charset?") or an RFC 2231 value
    // ("*=charset'"), besides those held already.
    void Hold(std::string_view bytes);
    void Release();

    // Converters held (one for each name iconv opens, by its letters and digits).
    size_t Held() const { return m_held.size(); }

private:
    void HoldName(std::string_view label);

    std::vector<iconv_t> m_held;
    std::unordered_set<std::string> m_opened;  // the names held, by their letters and digits
    std::unordered_set<std::string> m_failed;  // names iconv does not open, as GMime spells them
};

}  // namespace Cdo
