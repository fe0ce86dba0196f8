#include "platform/cdo/LineEnds.h"

namespace Cdo {

std::string LfToCrLf(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 64 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result.push_back('\r');
        result.push_back(text[i]);
    }
    return result;
}

}  // namespace Cdo
