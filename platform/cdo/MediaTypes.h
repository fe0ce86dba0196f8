// The media type of a file that is attached or related to a message, by its
// extension; application/octet-stream for anything not listed.
#pragma once

#include <string>
#include <string_view>

namespace Cdo {

std::string MediaTypeOfFile(std::string_view path);

}  // namespace Cdo
