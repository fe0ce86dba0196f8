// A message whose content is a TNEF stream carries it as raw bytes inside
// one server, but base64-encoded when it came over SMTP: the stream is
// binary. The stream is read and the rebuilt one written in the encoding
// the received header names.
#pragma once

#include <string>
#include <string_view>

#include "message/CInetMailHeader.h"

namespace Tnef {

// True when the header's Content-Transfer-Encoding is base64.
bool IsBase64Encoded(const CInetMailHeader& header);

// The bytes of base64 text (line breaks and white space ignored); false
// when the text is not base64.
bool DecodeBase64(std::string_view text, std::string& bytes);

// Base64 text in lines of 76 characters, each ending in CR LF.
std::string EncodeBase64Lines(std::string_view bytes);

}  // namespace Tnef
