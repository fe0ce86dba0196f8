/*
 * Makes and checks resubmission tokens: an HMAC-SHA-256 of the trimmed Message-ID, keyed by a
 * binary secret read from the registry and written out as lowercase hex. Make reads the secret or
 * creates it; Verify only reads it, so a check never writes to the registry. Every copy of the
 * secret and of the digest is wiped with OPENSSL_cleanse once it has been used.
 */
#include "message/CResubmissionToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/registry/RegKey.h"

namespace {

constexpr size_t kSecretSize = 32;
// A secret an administrator set by hand is taken when it is long enough.
constexpr size_t kShortestSecret = 16;
constexpr size_t kLongestSecret = 4096;

CStringA Trimmed(CStringA text)
{
    text.Trim();
    return text;
}

} // namespace

std::optional<std::string> CResubmissionToken::ReadSecret()
{
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRegistryKey, KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE;
    // A buffer of kLongestSecret bytes: a value larger than that fails the query, and the whole
    // buffer is then wiped.
    std::string secret(kLongestSecret, '\0');
    ULONG size = static_cast<ULONG>(secret.size());
    // The value must be REG_BINARY and at least 16 bytes long. A value of 32 bytes leaves size at
    // 32, and the string is cut to that length.
    if (key.QueryValue(kSecretValue, &type, secret.data(), &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size < kShortestSecret || size > secret.size()) {
        OPENSSL_cleanse(secret.data(), secret.size());
        return std::nullopt;
    }
    secret.resize(size);
    return secret;
}

std::optional<std::string> CResubmissionToken::ReadOrCreateSecret()
{
    if (std::optional<std::string> secret = ReadSecret())
        return secret;
    std::string secret(kSecretSize, '\0');
    // RAND_bytes returns 1 only on success.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.data()), static_cast<int>(secret.size())) != 1)
        return std::nullopt;
    CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kRegistryKey) != ERROR_SUCCESS ||
        key.SetBinaryValue(kSecretValue, secret.data(), static_cast<ULONG>(secret.size())) != ERROR_SUCCESS)
        return std::nullopt;
    // Read back: of two processes making the first secret at once, both go
    // on with the one that was written last.
    return ReadSecret();
}

CStringA CResubmissionToken::Compute(const std::string& secret, const CStringA& messageId)
{
    // Trimming makes " <id> " and "<id>" give the same token.
    const CStringA id = Trimmed(messageId);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(id.GetString()), static_cast<size_t>(id.GetLength()), digest,
              &length))
        return CStringA();
    static constexpr char kHex[] = "0123456789abcdef";
    CStringA text;
    // Each byte becomes two hex digits, so 0x3A gives "3a" and SHA-256 gives 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    OPENSSL_cleanse(digest, sizeof digest);
    return text;
}

CStringA CResubmissionToken::Make(const CStringA& messageId) const
{
    std::optional<std::string> secret = ReadOrCreateSecret();
    if (!secret)
        return CStringA();
    const CStringA value = Compute(*secret, messageId);
    OPENSSL_cleanse(secret->data(), secret->size());
    return value;
}

bool CResubmissionToken::Verify(const CStringA& value, const CStringA& messageId) const
{
    std::optional<std::string> secret = ReadSecret();
    if (!secret)
        return false;
    const CStringA expected = Compute(*secret, messageId);
    OPENSSL_cleanse(secret->data(), secret->size());
    const CStringA given = Trimmed(value);
    // The lengths are compared first, and CRYPTO_memcmp then compares the bytes in a time that
    // does not depend on where they differ.
    return !expected.IsEmpty() && given.GetLength() == expected.GetLength() &&
           CRYPTO_memcmp(given.GetString(), expected.GetString(), static_cast<size_t>(expected.GetLength())) == 0;
}
