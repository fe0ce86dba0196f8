#include "platform/cdo/MimeTransferEncoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cdo/AsciiBlocks.h"
#include "platform/win32/CStringT.h"

namespace Cdo {
namespace {

struct TextShape {
    bool eightBit = false;
    bool zero = false;
    bool longLine = false;
};

// The shape of bytes read piece by piece; a line may go on across pieces.
class ShapeReader {
public:
    void Read(std::string_view bytes)
    {
        m_shape.zero = m_shape.zero || std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
        m_shape.eightBit = m_shape.eightBit || !AllBelow0x80(bytes);
        // A line is too long with more than 998 bytes other than CR. The CRs
        // are counted only where they may decide it: in a run that long, or
        // in one the next piece goes on with.
        for (size_t start = 0; start < bytes.size() && !m_shape.longLine;) {
            const size_t newline = bytes.find('\n', start);
            const size_t end = std::min(newline, bytes.size());
            const std::string_view run = bytes.substr(start, end - start);
            const bool countCrs = newline == std::string_view::npos || m_line + run.size() > 998;
            m_line += run.size() - (countCrs ? static_cast<size_t>(std::count(run.begin(), run.end(), '\r')) : 0);
            m_shape.longLine = m_line > 998;
            if (newline != std::string_view::npos)
                m_line = 0;
            start = end + 1;
        }
    }
    const TextShape& Shape() const { return m_shape; }

private:
    TextShape m_shape;
    size_t m_line = 0;  // bytes other than CR in the line read so far
};

bool IsBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool Base64IsSound(std::string_view encoded)
{
    size_t characters = 0;
    size_t padding = 0;
    for (char c : encoded) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
        } else if (!IsBase64Character(c) || padding > 0) {
            return false;
        } else {
            ++characters;
        }
    }
    return padding <= 2 && (characters + padding) % 4 == 0;
}

bool QuotedPrintableIsSound(std::string_view encoded)
{
    for (size_t i = encoded.find('='); i != std::string_view::npos; i = encoded.find('=', i + 1)) {
        if (i + 2 < encoded.size() && Platform::HexDigitValue(encoded[i + 1]) >= 0 && Platform::HexDigitValue(encoded[i + 2]) >= 0)
            continue;
        // A soft line break: blanks may stand between it and the line end.
        size_t next = i + 1;
        while (next < encoded.size() && (encoded[next] == ' ' || encoded[next] == '\t'))
            ++next;
        if (next < encoded.size() && encoded[next] == '\r')
            ++next;
        if (next < encoded.size() && encoded[next] != '\n')
            return false;
    }
    return true;
}

}  // namespace

namespace {

// Transfer encodings GMime does not know while other readers decode them
// (Python's email reads "uue" as uuencode).
bool IsEncodingOthersDecode(std::string_view written)
{
    return written.size() == 3 && Platform::CompareNoCase<char>(written, "uue") == 0;
}

}  // namespace

std::string EncodingDamage(std::string_view encoded, GMimeContentEncoding encoding, std::string_view written)
{
    switch (encoding) {
    case GMIME_CONTENT_ENCODING_DEFAULT:
        // GMime takes the body as it stands, where other readers decode it.
        if (IsEncodingOthersDecode(written))
            return "the body's transfer encoding '" + std::string(written) +
                   "' is one other readers decode and GMime does not";
        return std::string();
    case GMIME_CONTENT_ENCODING_7BIT:
    case GMIME_CONTENT_ENCODING_8BIT:
    case GMIME_CONTENT_ENCODING_BINARY:
        return std::string();
    case GMIME_CONTENT_ENCODING_BASE64:
        return Base64IsSound(encoded) ? std::string() : "the body's base64 encoding is damaged";
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        return QuotedPrintableIsSound(encoded) ? std::string() : "the body's quoted-printable encoding is damaged";
    default:
        return "the body's transfer encoding '" +
               (written.empty() ? std::string(g_mime_content_encoding_to_string(encoding)) : std::string(written)) +
               "' is not one a footer is written in";
    }
}

GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, std::string_view bytes, bool asciiCompatible)
{
    return ChooseTextEncoding(current, WholeBytes(bytes), asciiCompatible);
}

GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, const BytePieces& pieces, bool asciiCompatible)
{
    // Quoted-printable would write each 0x0A byte as a line break, which
    // readers give back as CR LF.
    if (!asciiCompatible)
        return current == GMIME_CONTENT_ENCODING_BINARY ? current : GMIME_CONTENT_ENCODING_BASE64;
    ShapeReader reader;
    pieces([&reader](std::string_view piece) { reader.Read(piece); });
    const TextShape shape = reader.Shape();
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

namespace {

// `bytes` encoded piece by piece, each piece of the result handed to `sink`
// with CR LF line ends (the encoders break lines with LF; quoted-printable
// takes CR LF in the text as a line break too).
template <class Sink>
void EncodePieces(const BytePieces& pieces, GMimeContentEncoding encoding, Sink sink)
{
    constexpr size_t kPiece = 256 * 1024;
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, encoding);
    bool afterCr = false;
    const auto emit = [&](std::string_view out) {
        size_t start = 0;
        for (size_t i = out.find('\n'); i != std::string_view::npos; i = out.find('\n', i + 1)) {
            if (i > 0 ? out[i - 1] == '\r' : afterCr)
                continue;
            sink(out.substr(start, i - start));
            sink(std::string_view("\r"));
            start = i;
        }
        sink(out.substr(start));
        if (!out.empty())
            afterCr = out.back() == '\r';
    };
    std::vector<char> buffer;
    pieces([&](std::string_view bytes) {
        for (size_t at = 0; at < bytes.size(); at += kPiece) {
            const size_t length = std::min(kPiece, bytes.size() - at);
            buffer.resize(g_mime_encoding_outlen(&state, length) + 16);
            emit(std::string_view(buffer.data(),
                                  g_mime_encoding_step(&state, bytes.data() + at, length, buffer.data())));
        }
    });
    buffer.resize(g_mime_encoding_outlen(&state, 0) + 16);
    emit(std::string_view(buffer.data(), g_mime_encoding_flush(&state, "", 0, buffer.data())));
}

}  // namespace

std::string EncodeContent(std::string_view bytes, GMimeContentEncoding encoding)
{
    if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        encoding != GMIME_CONTENT_ENCODING_UUENCODE)
        return std::string(bytes);
    return EncodeContent(WholeBytes(bytes), encoding);
}

std::string EncodeContent(const BytePieces& pieces, GMimeContentEncoding encoding)
{
    if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        encoding != GMIME_CONTENT_ENCODING_UUENCODE) {
        size_t size = 0;
        pieces([&size](std::string_view piece) { size += piece.size(); });
        std::string result;
        result.reserve(size);
        pieces([&result](std::string_view piece) { result.append(piece); });
        return result;
    }
    // Twice: once for the exact size, once into a result of that size, so a
    // large body never sits in a buffer of the encoder's worst case (three
    // times its size for quoted-printable) or one grown by doubling.
    size_t size = 0;
    EncodePieces(pieces, encoding, [&](std::string_view piece) { size += piece.size(); });
    std::string result;
    result.reserve(size);
    EncodePieces(pieces, encoding, [&](std::string_view piece) { result.append(piece); });
    return result;
}

BytePieces WholeBytes(std::string_view bytes)
{
    return [bytes](const std::function<void(std::string_view)>& take) { take(bytes); };
}

std::u16string ToCrLf(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size() + text.size() / 32 + 2);
    for (size_t i = 0; i < text.size();) {
        // The run up to the next LF, in one go.
        const size_t lf = std::min(text.find(u'\n', i), text.size());
        result.append(text.substr(i, lf - i));
        if (lf == text.size())
            break;
        if (lf == 0 || text[lf - 1] != u'\r')
            result += u'\r';
        result += u'\n';
        i = lf + 1;
    }
    return result;
}

bool HasBareLineEnd(std::u16string_view text)
{
    if (text.empty())
        return false;
    if (text[0] == u'\n')
        return true;
    // Blocks of a fixed size, without a branch per unit, which the compiler
    // turns into vector code; most texts have none, and are looked at whole.
    constexpr size_t kBlock = 64;
    const char16_t* units = text.data();
    size_t at = 1;
    for (; at + kBlock <= text.size(); at += kBlock) {
        const char16_t* block = units + at;
        const char16_t* before = block - 1;
        unsigned bare = 0;
        for (size_t k = 0; k < kBlock; ++k)
            bare |= static_cast<unsigned>(block[k] == u'\n') & static_cast<unsigned>(before[k] != u'\r');
        if (bare)
            return true;
    }
    for (; at < text.size(); ++at)
        if (units[at] == u'\n' && units[at - 1] != u'\r')
            return true;
    return false;
}

}  // namespace Cdo
