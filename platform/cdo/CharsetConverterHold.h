// GMime opens an iconv converter for every run of encoded words (and every
// RFC 2231 value) in one charset and closes it at once. glibc unloads a
// charset's converter module soon after its last converter is closed and
// loads it again on the next use, so names whose charsets take turns cost a
// dlopen and a dlclose each: 33,000 short words in 8 charsets take GMime
// seconds of a quiet machine and over a minute of a busy one, against a
// tenth of a second in one charset.
//
// A hold that learns on a thread is told of every converter GMime opens
// there (GMime's own g_mime_iconv_open is wrapped: see the .cpp), whatever
// the spelling of the name GMime read and glibc cleaned, and opens one of
// its own for each charset, which it keeps until it is released: each
// module is then loaded once while GMime reads the message and it is changed.
#pragma once

#include <iconv.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace Cdo {

class CharsetConverterHold {
public:
    CharsetConverterHold() = default;
    CharsetConverterHold(const CharsetConverterHold&) = delete;
    CharsetConverterHold& operator=(const CharsetConverterHold&) = delete;
    ~CharsetConverterHold() { Release(); }

    // From now until Release, every converter GMime opens on this thread is
    // held (the hold that started learning last on a thread learns there).
    void Learn();
    // Closes what is held and stops learning, on whichever thread.
    void Release();

    // Converters held: one for each pair of charset names GMime opened, by
    // their letters and digits.
    size_t Held() const { return m_held.size(); }

    // Whether the converters GMime opens reach the holds in this process:
    // GMime calls the wrapper only where libkvcom comes before GMime's
    // library in the program's libraries. Asked of GMime itself the first
    // time; where they do not, that is reported as an error (standard error
    // and the system log), and the holds learn nothing. GMime is set up.
    static bool SeesGMimeOpens();

    // What GMime opened with `to` and `from` (its own spellings), on a
    // thread where a hold learns. Called by the wrapper of g_mime_iconv_open.
    static void Opened(const char* to, const char* from);

private:
    void Hold(const char* to, const char* from);

    std::vector<iconv_t> m_held;
    std::unordered_set<std::string> m_keys;  // of the converters held
};

}  // namespace Cdo
