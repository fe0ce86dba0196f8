// Line ends of message bytes, which go out with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace Cdo {

// Bare LF becomes CR LF; a lone CR stays as it is.
std::string LfToCrLf(std::string_view text);

}  // namespace Cdo
