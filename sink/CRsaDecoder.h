// The cipher of the reply-pattern files: RC2 in CBC mode with 128 effective
// key bits, a zero IV and PKCS#5 padding, keyed with the MD5 of the password
// as UTF-16LE bytes (no salt). The same as
//   openssl enc -rc2-cbc -K <md5 hex> -iv 0000000000000000 -provider legacy -provider default
// RC2 comes from an OpenSSL library context of the decoders' own, so
// loading the legacy provider changes nothing for the rest of the process;
// MD5 from its direct function.
// Making that context is costly: it is made once per process, by the first
// decoder that is initialised (a process that reads no pattern file makes
// none).
#pragma once

#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

struct evp_cipher_st;

namespace Crypt {

class CRsaDecoder {
public:
    static constexpr int kKeyBytes = 16;
    static constexpr int kBlockBytes = 8;

    CRsaDecoder() = default;
    CRsaDecoder(const CRsaDecoder&) = delete;
    CRsaDecoder& operator=(const CRsaDecoder&) = delete;
    virtual ~CRsaDecoder();

    // Loads the providers (once per process) and derives the key. Raises
    // Error::KvExceptionCommon with the text of the failing step.
    void Initialize(std::u16string_view password);

    // Deciphers `length` bytes in place; `length` becomes the plaintext's.
    // A length that is no multiple of 8, or bad padding, raises
    // "Error while decrypting data.".
    void Decrypt(BYTE* buffer, DWORD& length);
    // Enciphers, for the tool that makes pattern files.
    std::vector<BYTE> Encrypt(const BYTE* data, size_t length);

    // The key: MD5 of the password's UTF-16LE bytes.
    const BYTE* GetKey() const { return m_key; }

private:
    std::vector<BYTE> Run(bool encrypt, const BYTE* data, size_t length, const char* failure);

    const evp_cipher_st* m_cipher = nullptr;  // the shared context's
    BYTE m_key[kKeyBytes] = {};
    bool m_initialized = false;
};

}  // namespace Crypt
