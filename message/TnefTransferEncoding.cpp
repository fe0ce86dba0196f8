#include "message/TnefTransferEncoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace Tnef {

bool IsBase64Encoded(const CInetMailHeader& header)
{
    const CRefCountPtr<CInetMailHeaderValue> field = header.FindField("Content-Transfer-Encoding");
    if (!field)
        return false;
    CStringA value;
    for (const CStringA& line : field->m_lines)
        value += line;
    value.Trim();
    return value.CompareNoCase("base64") == 0;
}

bool DecodeBase64(std::string_view text, std::string& bytes)
{
    const std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(EVP_ENCODE_CTX_new(),
                                                                                   &EVP_ENCODE_CTX_free);
    if (!context)
        return false;
    EVP_DecodeInit(context.get());
    // The decoder takes white space and line breaks but not every blank:
    // keep only what can be base64.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r')
            clean += c;
    std::string decoded(clean.size() / 4 * 3 + 3, '\0');
    int written = 0;
    int total = 0;
    constexpr size_t kChunk = 1 << 20;  // the decoder counts in int
    for (size_t at = 0; at < clean.size(); at += kChunk) {
        const size_t length = std::min(kChunk, clean.size() - at);
        if (EVP_DecodeUpdate(context.get(), reinterpret_cast<unsigned char*>(decoded.data()) + total, &written,
                             reinterpret_cast<const unsigned char*>(clean.data()) + at, static_cast<int>(length)) < 0)
            return false;
        total += written;
    }
    if (EVP_DecodeFinal(context.get(), reinterpret_cast<unsigned char*>(decoded.data()) + total, &written) < 0)
        return false;
    total += written;
    decoded.resize(static_cast<size_t>(total));
    bytes = std::move(decoded);
    return true;
}

std::string EncodeBase64Lines(std::string_view bytes)
{
    constexpr size_t kBytesPerLine = 57;  // 76 characters
    std::string text;
    text.reserve((bytes.size() / kBytesPerLine + 1) * 78);
    unsigned char line[80];
    for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        const size_t length = std::min(kBytesPerLine, bytes.size() - at);
        const int written = EVP_EncodeBlock(line, reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                                            static_cast<int>(length));
        text.append(reinterpret_cast<const char*>(line), static_cast<size_t>(written));
        text += "\r\n";
    }
    return text;
}

}  // namespace Tnef
