#include "platform/cdo/MimeTransferEncoding.h"

#include <vector>

namespace Cdo {
namespace {

struct TextShape {
    bool eightBit = false;
    bool zero = false;
    bool longLine = false;
};

TextShape Inspect(std::string_view bytes)
{
    TextShape shape;
    size_t lineLength = 0;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n') {
            lineLength = 0;
            continue;
        }
        if (b >= 0x80)
            shape.eightBit = true;
        if (b == 0)
            shape.zero = true;
        if (b != '\r' && ++lineLength > 998)
            shape.longLine = true;
    }
    return shape;
}

}  // namespace

std::string LfToCrLf(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 64 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result.push_back('\r');
        result.push_back(text[i]);
    }
    return result;
}

GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, std::string_view bytes)
{
    const TextShape shape = Inspect(bytes);
    switch (current) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_BINARY:
        return current;
    case GMIME_CONTENT_ENCODING_8BIT:
        return shape.zero || shape.longLine ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE : current;
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
        return shape.eightBit || shape.zero || shape.longLine ? GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE : current;
    default:  // uuencode and the like: not for text we write
        return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    }
}

std::string EncodeContent(std::string_view bytes, GMimeContentEncoding encoding)
{
    if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        encoding != GMIME_CONTENT_ENCODING_UUENCODE)
        return std::string(bytes);
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, encoding);
    std::vector<char> output(g_mime_encoding_outlen(&state, bytes.size()) + 16);
    size_t length = g_mime_encoding_step(&state, bytes.data(), bytes.size(), output.data());
    output.resize(length + g_mime_encoding_outlen(&state, 0) + 16);
    length += g_mime_encoding_flush(&state, "", 0, output.data() + length);
    // The encoders break lines with LF (quoted-printable takes CR LF in the
    // text as a line break too).
    return LfToCrLf(std::string_view(output.data(), length));
}

std::u16string ToCrLf(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size() + text.size() / 32 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            result += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            result += u"\r\n";
        } else {
            result.push_back(c);
        }
    }
    return result;
}

}  // namespace Cdo
