// What any bytes must survive as a message; shared by the fuzzer and the
// test that replays its findings.
#pragma once

#include <string_view>

namespace Cdo {

// Loads the bytes, saves them back unchanged, puts new bodies and a related
// picture, and checks the result: refused as too damaged to change, it is
// the input byte for byte; else it keeps every line of the input outside the
// bodies that changed and loads with both bodies found.
bool MimeDocumentSurvives(std::string_view bytes);

}  // namespace Cdo
