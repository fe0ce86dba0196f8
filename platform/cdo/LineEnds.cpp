#include "platform/cdo/LineEnds.h"

namespace Cdo {

std::string LfToCrLf(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 64 + 2);
    // The runs between bare LFs are copied whole.
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
        if (lf > 0 && text[lf - 1] == '\r')
            continue;
        result.append(text.substr(start, lf - start));
        result.push_back('\r');
        start = lf;
    }
    result.append(text.substr(start));
    return result;
}

}  // namespace Cdo
