#include "message/TnefTransferEncoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tnef {

bool IsBase64Encoded(const CInetMailHeader& header)
{
    const CRefCountPtr<CInetMailHeaderValue> field = header.FindField("Content-Transfer-Encoding");
    if (!field)
        return false;
    CStringA value = field->GetValue();
    value.Trim();
    return value.CompareNoCase("base64") == 0;
}

namespace {

// Decodes `text` a block at a time, handing each block's bytes to `out`
// (which answers false to stop).
template <class Out>
bool DecodeBlocks(std::string_view text, Out&& out)
{
    const std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(EVP_ENCODE_CTX_new(),
                                                                                   &EVP_ENCODE_CTX_free);
    if (!context)
        return false;
    EVP_DecodeInit(context.get());
    // The decoder takes white space and line breaks but not every blank:
    // each block keeps only what can be base64.
    constexpr size_t kBlock = 1 << 16;
    std::string clean;
    clean.reserve(kBlock);
    // A block's bytes, with those of the quads the decoder kept from the last.
    std::vector<unsigned char> decoded(kBlock / 4 * 3 + 96);
    int written = 0;
    for (size_t at = 0; at < text.size(); at += kBlock) {
        clean.clear();
        for (char c : text.substr(at, kBlock))
            if (c != ' ' && c != '\t' && c != '\r')
                clean += c;
        if (EVP_DecodeUpdate(context.get(), decoded.data(), &written, reinterpret_cast<const unsigned char*>(clean.data()),
                             static_cast<int>(clean.size())) < 0 ||
            !out(decoded.data(), static_cast<size_t>(written)))
            return false;
    }
    return EVP_DecodeFinal(context.get(), decoded.data(), &written) >= 0 && out(decoded.data(), static_cast<size_t>(written));
}

// The bytes base64 text of `size` characters holds at most.
size_t DecodedSizeBound(size_t size) { return size / 4 * 3 + 3; }

}  // namespace

bool DecodeBase64(std::string_view text, std::string& bytes)
{
    std::string decoded;
    decoded.reserve(DecodedSizeBound(text.size()));
    if (!DecodeBlocks(text, [&decoded](const unsigned char* block, size_t size) {
            decoded.append(reinterpret_cast<const char*>(block), size);
            return true;
        }))
        return false;
    bytes = std::move(decoded);
    return true;
}

bool DecodeBase64(std::string_view text, KvMemoryBuffer& bytes)
{
    const uint64_t bound = uint64_t(bytes.GetPosition()) + DecodedSizeBound(text.size());
    if (bound > 0xFFFFFFFFu || !bytes.Reserve(static_cast<DWORD>(bound)))
        return false;
    return DecodeBlocks(text, [&bytes](const unsigned char* block, size_t size) {
        return bytes.Write(block, static_cast<DWORD>(size));
    });
}

std::string EncodeBase64Lines(std::string_view bytes)
{
    std::string text;
    AppendBase64Lines(bytes, text);
    return text;
}

void AppendBase64Lines(std::string_view bytes, std::string& text)
{
    constexpr size_t kBytesPerLine = 57;  // 76 characters
    text.reserve(text.size() + (bytes.size() + kBytesPerLine - 1) / kBytesPerLine * 78);
    unsigned char line[80];
    for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        const size_t length = std::min(kBytesPerLine, bytes.size() - at);
        const int written = EVP_EncodeBlock(line, reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                                            static_cast<int>(length));
        text.append(reinterpret_cast<const char*>(line), static_cast<size_t>(written));
        text += "\r\n";
    }
}

}  // namespace Tnef
