/*
 * Builds test messages of roughly a requested size and checks whether a footer reached them. Each
 * TNEF form fills one property list: a compressed RTF body of back-references, a code page 1251
 * plain-text body, or a run of 8-byte properties. That list goes into a TNEF stream, which
 * TnefMessage encodes in base64 under fixed headers. OfSize sizes a form by measuring the message
 * its builder makes with an empty body. The plain-text forms pad a header field, the Subject or
 * the body. HasFooter searches the raw message, then the decoded TNEF stream, then its
 * decompressed RTF body.
 */
#include "sink/tests/support/ExpandingForms.h"

#include <functional>

#include "message/TnefTransferEncoding.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/tests/TnefTestSupport.h"

namespace SinkTest {
namespace {

using TnefTest::Bytes;
using TnefTest::ByteWriter;

const char kHeader[] = "From: Anna Kowalska <anna@example.com>\r\nTo: Bob Miller <bob@example.org>\r\n"
                       "Message-ID: <memory-form@example.com>\r\nMIME-Version: 1.0\r\n";

// Appends whole copies only while they fit, so the result is never longer than size: text of 3
// bytes and size 10 give 9 bytes, and text longer than size gives an empty string.
std::string Repeat(const std::string& text, size_t size)
{
    std::string repeated;
    repeated.reserve(size + text.size());
    while (repeated.size() + text.size() <= size)
        repeated += text;
    return repeated;
}

// A property list of `count` values (each its tag and value, as written).
Bytes MapiProps(size_t count, const Bytes& values)
{
    // A 32-bit count comes first, then the values as already written.
    return ByteWriter().U32(static_cast<DWORD>(count)).Append(values).bytes();
}

// One variable-length property: one value, its length, its bytes padded to 4.
Bytes VariableProperty(WORD type, WORD id, const Bytes& value)
{
    ByteWriter writer;
    writer.U16(type).U16(id).U32(1).U32(static_cast<DWORD>(value.size())).Append(value);
    // Pads to the next multiple of 4: a 5-byte value gets 3 zeros, an 8-byte value none.
    return writer.Zeros((4 - value.size() % 4) % 4).bytes();
}

std::string TnefMessage(const std::string& subject, DWORD codePage, const Bytes& properties)
{
    TnefTest::TnefBuilder stream;
    // Records in order: the code page followed by a zero, the message class as NUL-terminated
    // text, and the property list.
    stream.Version()
        .Record(TnefLevelMessage, 0x00069007, ByteWriter().U32(codePage).U32(0).bytes())
        .Record(TnefLevelMessage, 0x00078008, Bytes{'I', 'P', 'M', '.', 'N', 'o', 't', 'e', 0})
        .Record(TnefLevelMessage, attMAPIProps, properties);
    const Bytes& bytes = stream.bytes();
    return std::string(kHeader) + "Subject: " + subject +
           "\r\nContent-Type: application/ms-tnef; name=\"winmail.dat\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           Tnef::EncodeBase64Lines(std::string(bytes.begin(), bytes.end()));
}

// The TNEF message whose body of `n` bytes make(n) writes, with `n` such
// that the message is about `size` bytes (base64 lines: 78 bytes for 57).
std::string OfSize(size_t size, const std::function<std::string(size_t)>& make)
{
    const size_t empty = make(0).size();
    // make(0) gives the fixed part; the rest of the size is turned from base64 bytes back into
    // body bytes. A size of 10000 with an empty form of 1000 gives n = 9000 * 57 / 78 = 6576, and
    // a size at or below the empty form gives n = 0.
    return make(size > empty ? (size - empty) * 57 / 78 : 0);
}

// An LZFu stream of RTF text: literals, then `tokens` references that
// each copy 17 bytes of the run just written (2 bytes for 17), the text's
// end and the end marker (a reference to the write position).
Bytes ExpandingRtf(size_t tokens)
{
    constexpr size_t kPrefix = 207;  // the bytes preloaded into the dictionary
    const std::string literals = "{\\rtf1\\ansi\\ansicpg1252\\deff0 a";
    std::vector<Bytes> ops;
    for (char c : literals)
        ops.push_back({static_cast<BYTE>(c)});
    // write tracks the position in the dictionary where the next output byte goes, counting from
    // the end of the preloaded bytes; with the 31 literals it starts at 238.
    size_t write = kPrefix + literals.size();
    const auto reference = [&ops](size_t offset, unsigned lengthCode) {
        // A token holds a 12-bit dictionary offset over a 4-bit length code, written high byte
        // first; offset 237 with code 15 gives 0x0EDF, bytes 0x0E and 0xDF.
        const unsigned token = static_cast<unsigned>((offset & 0xFFF) << 4) | lengthCode;
        ops.push_back({static_cast<BYTE>(token >> 8), static_cast<BYTE>(token)});
    };
    for (size_t i = 0; i < tokens; ++i, write += 17)
        reference(write - 1, 15);
    ops.push_back({'}'});
    reference(write + 1, 0);
    Bytes body;
    // Ops go out in groups of 8 after a control byte whose bit k is set when op k of the group is
    // a 2-byte reference; the last group may be shorter.
    for (size_t i = 0; i < ops.size(); i += 8) {
        BYTE control = 0;
        for (size_t bit = 0; bit < 8 && i + bit < ops.size(); ++bit)
            control |= ops[i + bit].size() == 2 ? BYTE(1u << bit) : BYTE(0);
        body.push_back(control);
        for (size_t k = i; k < i + 8 && k < ops.size(); ++k)
            body.insert(body.end(), ops[k].begin(), ops[k].end());
    }
    // The size field counts the body plus the 12 bytes of the three fields after it; the declared
    // raw size stays 4096 whatever the body expands to, and the CRC covers the body alone.
    return ByteWriter()
        .U32(static_cast<DWORD>(body.size() + 12))
        .U32(4096)
        .U32(CompressedRtf::kTypeCompressed)
        .U32(CompressedRtf::Crc(body.data(), body.size()))
        .Append(body)
        .bytes();
}

}  // namespace

std::string RtfExpandingMessage(size_t size, const std::string& subject)
{
    return OfSize(size, [&subject](size_t n) {
        // Eight references and their control byte take 17 bytes, so n body bytes hold n * 8 / 17
        // references, each writing 17 bytes.
        return TnefMessage(subject, 1252, MapiProps(1, VariableProperty(PT_BINARY, PR_RTF_COMPRESSED, ExpandingRtf(n * 8 / 17))));
    });
}

std::string PlainTextTnefMessage1251(size_t size, const std::string& subject)
{
    // "Good day, the quarter's report is attached; the figures are checked."
    static const std::string kLine =
        "\xc4\xee\xe1\xf0\xfb\xe9 \xe4\xe5\xed\xfc, \xee\xf2\xf7\xb8\xf2 \xe7\xe0 \xea\xe2\xe0\xf0\xf2\xe0\xeb "
        "\xe2\xee \xe2\xeb\xee\xe6\xe5\xed\xe8\xe8; \xf6\xe8\xf4\xf0\xfb \xf1\xe2\xe5\xf0\xe5\xed\xfb.\r\n";
    return OfSize(size, [&subject](size_t n) {
        // The string property carries its terminating NUL as part of the value.
        const std::string text = Repeat(kLine, n) + '\0';
        return TnefMessage(subject, 1251, MapiProps(1, VariableProperty(PT_STRING8, PR_BODY, Bytes(text.begin(), text.end()))));
    });
}

std::string TnefPropertiesMessage(size_t size, const std::string& subject)
{
    return OfSize(size, [&subject](size_t n) {
        const std::string text = "The report is attached.\r\n";
        ByteWriter values;
        values.Append(VariableProperty(PT_STRING8, PR_BODY, Bytes(text.begin(), text.end() + 1)));
        // PT_I2 and PT_LONG taking turns, 8 bytes each, ids 0x6000 to 0x7FFF over and over.
        const size_t count = n / 8;
        for (size_t i = 0; i < count; ++i)
            values.U16(i % 2 ? PT_LONG : PT_I2).U16(static_cast<WORD>(0x6000 + i % 0x2000)).U32(static_cast<DWORD>(i & 0xFFFF));
        // The count includes the body property ahead of the fixed-size ones.
        return TnefMessage(subject, 1252, MapiProps(count + 1, values.bytes()));
    });
}

std::string FoldedFieldMessage(size_t size, const std::string& subject, const std::string& lineEnd)
{
    const std::string head = std::string(kHeader) + "Subject: " + subject +
                             "\r\nContent-Type: text/plain; charset=us-ascii\r\nX-Folded: a";
    const std::string body = "\r\n\r\nA short body.\r\n";
    // The field's value continues over lines that each hold only a line end and a space; when the
    // fixed parts already fill the size, no continuation lines are added.
    return head + Repeat(lineEnd + " ", size > head.size() + body.size() ? size - head.size() - body.size() : 0) + body;
}

std::string OneWordSubjectMessage(size_t size)
{
    const std::string head = std::string(kHeader) + "Content-Type: text/plain; charset=us-ascii\r\nSubject: ";
    const std::string body = "\r\n\r\nA short body.\r\n";
    // The Subject is a single run of 'a' filling the rest of the size, and at least one 'a' when
    // the fixed parts already exceed it.
    return head + std::string(size > head.size() + body.size() ? size - head.size() - body.size() : 1, 'a') + body;
}

std::string PlainTextMessage(size_t size, const std::string& subject)
{
    const std::string head =
        std::string(kHeader) + "Subject: " + subject + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    // The body is whole copies of one line, filling what the header leaves of the size.
    return head + Repeat("The weekly status is unchanged; the rollout continues as planned.\r\n",
                         size > head.size() ? size - head.size() : 0);
}

bool HasFooter(const std::string& message, const std::string& footer)
{
    // A footer found anywhere in the raw text is enough.
    if (message.find(footer) != std::string::npos)
        return true;
    const size_t bodyStart = message.find("\r\n\r\n");
    // Only a message that names the TNEF content type before the blank line gets its body searched
    // further; find returning npos is also greater than bodyStart, so a message without it returns
    // false.
    if (bodyStart == std::string::npos || message.find("application/ms-tnef") > bodyStart)
        return false;
    std::string stream;
    // If the body is not valid base64 the raw body is searched as the stream.
    if (!Tnef::DecodeBase64(std::string_view(message).substr(bodyStart + 4), stream))
        stream = message.substr(bodyStart + 4);
    if (stream.find(footer) != std::string::npos)
        return true;
    // The last search decompresses the RTF body taken from the stream and succeeds only when
    // decompression reports Ok and the text holds the footer.
    const Bytes rtf = TnefTest::RtfBodyOf(Bytes(stream.begin(), stream.end()));
    std::string text;
    return CompressedRtf::Decompress(rtf.data(), rtf.size(), text) == CompressedRtf::Status::Ok &&
           text.find(footer) != std::string::npos;
}

}  // namespace SinkTest
