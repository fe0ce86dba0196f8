// What any bytes must survive as a message; shared by the fuzzer and the
// test that replays its findings.
#pragma once

#include <string_view>

namespace Cdo {

// Loads the bytes, saves them back unchanged, puts new bodies and a related
// picture, and checks that the result, unless refused as too damaged to
// change, loads with both bodies found.
bool MimeDocumentSurvives(std::string_view bytes);

}  // namespace Cdo
