#include "sink/CRsaDecoder.h"

// MD5 through its direct function: see Providers.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "base/KvException.h"
#include "platform/win32/WinError.h"

namespace Crypt {

namespace {

[[noreturn]] void Fail(HRESULT code, const char* text)
{
    throw Error::KvExceptionCommon(code, text, __FILE__, __LINE__);
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// The library context with the legacy provider and RC2 fetched from it.
// Freed when the module is unloaded. MD5 is computed by its direct function
// instead of through a provider: fetching it would load the default provider
// and build its whole table of digests, several times the cost of the rest
// of deciphering the reply patterns, in every process.
class Providers {
public:
    Providers() = default;
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;
    ~Providers()
    {
        EVP_CIPHER_free(m_rc2);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_context);
    }

    // The loaded context; made at the first call, and again after a failed
    // one (a provider installed meanwhile is found then). Raises the
    // failing step's error.
    static const Providers& Get()
    {
        static std::mutex lock;
        // OpenSSL is set up first, so that its clean-up at exit comes after
        // this context is freed.
        static std::unique_ptr<Providers> shared = (OPENSSL_init_crypto(0, nullptr), nullptr);
        std::lock_guard<std::mutex> guard(lock);
        if (!shared) {
            auto made = std::make_unique<Providers>();
            made->Load();
            shared = std::move(made);
        }
        return *shared;
    }

    const EVP_CIPHER* Rc2() const { return m_rc2; }

private:
    void Load()
    {
        m_context = OSSL_LIB_CTX_new();
        if (m_context)
            m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        if (!m_legacy)
            Fail(E_FAIL, "CryptAcquireContext failed.");
        m_rc2 = EVP_CIPHER_fetch(m_context, "RC2-CBC", nullptr);
        if (!m_rc2)
            Fail(E_FAIL, "CryptDeriveKey failed.");
    }

    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    EVP_CIPHER* m_rc2 = nullptr;
};

}  // namespace

CRsaDecoder::~CRsaDecoder()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
}

void CRsaDecoder::Initialize(std::u16string_view password)
{
    const Providers& providers = Providers::Get();
    std::vector<BYTE> bytes;
    bytes.reserve(password.size() * 2);
    for (const char16_t unit : password) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    static_assert(kKeyBytes == MD5_DIGEST_LENGTH);
    const bool hashed = MD5(bytes.data(), bytes.size(), m_key) != nullptr;
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!hashed)
        Fail(E_FAIL, "CryptHashData failed.");
    m_cipher = providers.Rc2();
    m_initialized = true;
}

std::vector<BYTE> CRsaDecoder::Run(bool encrypt, const BYTE* data, size_t length, const char* failure)
{
    if (!m_initialized)
        Fail(E_FAIL, failure);
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context)
        Fail(E_OUTOFMEMORY, failure);
    const int direction = encrypt ? 1 : 0;
    // The effective key length is set before the key, so the key schedule
    // uses it (RC2 would otherwise take the provider's default).
    const BYTE iv[kBlockBytes] = {};
    unsigned int effectiveBits = kKeyBytes * 8;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &effectiveBits),
                                 OSSL_PARAM_construct_end()};
    if (EVP_CipherInit_ex2(context.get(), m_cipher, nullptr, nullptr, direction, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(context.get(), kKeyBytes) != 1 ||
        EVP_CIPHER_CTX_set_params(context.get(), params) != 1)
        Fail(E_FAIL, "CryptSetKeyParam failed.");
    if (EVP_CipherInit_ex2(context.get(), nullptr, m_key, iv, direction, nullptr) != 1)
        Fail(E_FAIL, "CryptDeriveKey failed.");

    std::vector<BYTE> output(length + kBlockBytes);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, data, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1)
        Fail(NTE_BAD_DATA, failure);
    output.resize(static_cast<size_t>(written + last));
    return output;
}

void CRsaDecoder::Decrypt(BYTE* buffer, DWORD& length)
{
    static constexpr const char* kFailure = "Error while decrypting data.";
    if (length % kBlockBytes != 0 || length == 0 || !buffer)
        Fail(NTE_BAD_DATA, kFailure);
    std::vector<BYTE> plain = Run(false, buffer, length, kFailure);
    std::memcpy(buffer, plain.data(), plain.size());
    length = static_cast<DWORD>(plain.size());
}

std::vector<BYTE> CRsaDecoder::Encrypt(const BYTE* data, size_t length)
{
    return Run(true, data, length, "Error while encrypting data.");
}

}  // namespace Crypt
