// Writing reply-pattern files for tests: a plaintext enciphered the way the
// sink reads it.
#pragma once

#include <string>

#include "sink/CRsaDecoder.h"
#include "sink/ReplyPatternsPassword.h"

namespace SinkTest {

inline std::string EncipherPattern(const std::string& plain,
                                   const std::u16string& password = ReplyPatternsPassword::Default())
{
    Crypt::CRsaDecoder cipher;
    cipher.Initialize(password);
    const auto bytes = cipher.Encrypt(reinterpret_cast<const BYTE*>(plain.data()), plain.size());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace SinkTest
