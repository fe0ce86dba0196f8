// Memory handed out by directory calls: every block carries a header that
// links the blocks allocated with it, so one FreeADsMem of the first block
// frees a whole answer (an attribute array with its names and values).
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace Adsi {

class AdsBlock {
public:
    // The first block of an answer, `size` zero bytes; null when out of memory.
    explicit AdsBlock(size_t size);
    ~AdsBlock();
    AdsBlock(const AdsBlock&) = delete;
    AdsBlock& operator=(const AdsBlock&) = delete;

    void* Root() const { return m_root; }
    // Further blocks freed with the first; null when out of memory.
    void* Allocate(size_t size);
    LPWSTR String(std::u16string_view text);
    LPBYTE Bytes(std::string_view bytes);

    // The caller now owns the answer (FreeADsMem of Root()).
    void* Release();

private:
    void* m_root;
};

}  // namespace Adsi
