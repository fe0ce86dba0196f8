// A message whose content is a TNEF stream carries it as raw bytes inside
// one server, but base64-encoded when it came over SMTP: the stream is
// binary. The stream is read and the rebuilt one written in the encoding
// the received header names.
#pragma once

#include <string>
#include <string_view>

#include "base/KvMemoryBuffer.h"
#include "message/CInetMailHeader.h"

namespace Tnef {

// True when the header's Content-Transfer-Encoding is base64.
bool IsBase64Encoded(const CInetMailHeader& header);

// The bytes of base64 text (line breaks and white space ignored); false
// when the text is not base64. The text is read a block at a time: no copy
// of it is made.
bool DecodeBase64(std::string_view text, std::string& bytes);
// The same, written at the end of `bytes` (made large enough first: a
// stream of tens of megabytes is not moved as it grows). False, with what
// was written so far, when the text is not base64 or memory runs out.
bool DecodeBase64(std::string_view text, KvMemoryBuffer& bytes);

// Base64 text in lines of 76 characters, each ending in CR LF.
std::string EncodeBase64Lines(std::string_view bytes);
// The same appended to `text`, which grows once.
void AppendBase64Lines(std::string_view bytes, std::string& text);

}  // namespace Tnef
