/*
 * Tests the compressed RTF codec and the CRtfCompressor built on it. The codec must decode two
 * fixed byte examples and re-encode their texts to the same bytes. Edge-case, random and sample
 * texts must round trip, and damaged headers must be refused with the right status. Helpers edit
 * the 16-byte header in place as little-endian DWORDs: compressed size at 0, raw size at 4, type
 * at 8 and CRC at 12, with the CRC taken over everything from 16 on. CRtfCompressor takes a
 * TestContext that carries the body size limit and records each MAPI load attempt. The last test
 * puts a body compressed here into a sample stream and checks what the tnef tool extracts.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/KvException.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/CompressedRtfStream.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/MemoryStream.h"
#include "message/tnef/RtfCompressor.h"
#include "message/tnef/tests/TnefTestContext.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;
using CompressedRtf::Status;

namespace {

// Reads two hex digits at a time and skips spaces between groups. For example "2d00 00" gives
// 0x2d, 0x00, 0x00. Because the loop needs i + 1 < size, a lone digit at the end is not read.
Bytes Hex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The two examples of the published format.
const std::string kExample1Text = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
const Bytes kExample1 = Hex("2d000000 2b000000 4c5a4675 f1c5c7a7 03000a00 72637067 31323542 320af320 68656c09 "
                            "00206277 05b06c64 7d0a800f a0");
const std::string kExample2Text = "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}";
const Bytes kExample2 = Hex("1a000000 1c000000 4c5a4675 e2d44b51 41000420 5758595a 0d6e7d01 0eb0");

// Passes size() rather than stopping at a zero, so texts with embedded zero bytes, as in the edge
// cases, reach the codec whole.
Bytes Compress(const std::string& text)
{
    return CompressedRtf::Compress(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

Status Decompress(const Bytes& bytes, std::string& text)
{
    return CompressedRtf::Decompress(bytes.data(), bytes.size(), text);
}

// Writes the value little-endian over four bytes that must already exist. For example 1000 (0x3E8)
// becomes E8 03 00 00.
void PutDword(Bytes& bytes, size_t at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = BYTE(value >> (8 * i));
}

// Recomputes the CRC after a test has changed sizes or cut the tokens. Then only the change under
// test can fail, not the CRC check. The bytes must hold at least 16.
void FixCrc(Bytes& bytes) { PutDword(bytes, 12, CompressedRtf::Crc(bytes.data() + 16, bytes.size() - 16)); }

// Keeps only the samples that have a "<name>-body.rtf" baseline, because the other samples have no
// RTF text to compare against.
std::vector<std::string> SamplesWithRtfBaseline()
{
    std::vector<std::string> names;
    for (const std::string& name : SampleNames())
        if (std::filesystem::exists(SampleFolder() / "baselines" / (name + "-body.rtf")))
            names.push_back(name);
    return names;
}

std::string Baseline(const std::string& name)
{
    const Bytes bytes = ReadFile(SampleFolder() / "baselines" / (name + "-body.rtf"));
    return std::string(bytes.begin(), bytes.end());
}

// Always gives the same text for a given seed because mt19937 is deterministic, so failures can be
// reproduced. Words are appended until the text reaches the size, then it is cut, so the last word
// may be partial.
std::string RandomRtfLikeText(size_t size, unsigned seed)
{
    static const char* words[] = {"\\par ", "\\pard", "\\f0", "\\fs20 ", "hello ", "world ", "{\\b ", "}",
                                  "footer ", "\\tab ", "Regards,", "\r\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += words[random() % std::size(words)];
    text.resize(size);
    return text;
}

}  // namespace

// Compressing the example texts must give exactly the example bytes, so the compressor's choice of
// matches is checked too, not just round trips. The CRC of an empty range is 0, and a null pointer
// is accepted when the length is 0.
TEST(CompressedRtfTest, PublishedExamplesBothWays)
{
    std::string text;
    EXPECT_EQ(Decompress(kExample1, text), Status::Ok);
    EXPECT_EQ(text, kExample1Text);
    EXPECT_EQ(Compress(kExample1Text), kExample1);
    EXPECT_EQ(Decompress(kExample2, text), Status::Ok);
    EXPECT_EQ(text, kExample2Text);
    EXPECT_EQ(Compress(kExample2Text), kExample2);

    EXPECT_EQ(CompressedRtf::Crc(kExample1.data() + 16, kExample1.size() - 16), 0xA7C7C5F1u);
    EXPECT_EQ(CompressedRtf::Crc(nullptr, 0), 0u);
}

TEST(CompressedRtfTest, UncompressedFormIsTakenAsItStands)
{
    // The compressed size 12 + 5 counts the raw size, type and CRC fields plus the five text
    // bytes. A CRC of 0 is accepted for this type.
    const Bytes mela = ByteWriter().U32(12 + 5).U32(5).U32(CompressedRtf::kTypeUncompressed).U32(0).Text("{\\rtf").bytes();
    std::string text;
    EXPECT_EQ(Decompress(mela, text), Status::Ok);
    EXPECT_EQ(text, "{\\rtf");
    // A raw size beyond the data gives what is there.
    Bytes longer = mela;
    // Only 5 text bytes follow even though the raw size claims 1000; the decoder returns those 5
    // bytes and still reports Ok.
    PutDword(longer, 4, 1000);
    EXPECT_EQ(Decompress(longer, text), Status::Ok);
    EXPECT_EQ(text, "{\\rtf");
}

// The RTF bodies of the samples decompress to exactly what tnef extracts,
// and what we compress from them decompresses back.
TEST(CompressedRtfTest, SampleBodiesMatchTheirBaselinesAndRoundTrip)
{
    KV_REQUIRE_SAMPLES();
    const std::vector<std::string> names = SamplesWithRtfBaseline();
    // Requires at least five baselines so that the loop cannot pass by having nothing to check.
    EXPECT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes body = RtfBodyOf(ReadFile(SampleFolder() / (name + ".tnef")));
        ASSERT_FALSE(body.empty());
        const std::string baseline = Baseline(name);
        std::string text;
        EXPECT_EQ(Decompress(body, text), Status::Ok);
        EXPECT_EQ(text, baseline);

        // The baseline is compressed again here; this checks the round trip and a real size gain,
        // not equality with the sample's own compressed bytes.
        const Bytes ours = Compress(baseline);
        EXPECT_EQ(Decompress(ours, text), Status::Ok);
        EXPECT_EQ(text, baseline);
        EXPECT_LT(ours.size(), baseline.size());
    }
}

TEST(CompressedRtfTest, EdgeCasesRoundTrip)
{
    std::string allBytes;
    for (int i = 0; i < 256 * 3; ++i)
        allBytes.push_back(char(i));
    // Text whose repeats lie near the dictionary's end, so matches wrap
    // around from offset 4095 to 0.
    std::string wrapping = RandomRtfLikeText(4096 - 207 - 5, 1);
    // The first part is followed by a repeat of its start, then 9000 bytes of other text, then the
    // whole first part again. That last copy lies further back than one dictionary length.
    wrapping += wrapping.substr(0, 3000) + RandomRtfLikeText(9000, 2) + wrapping;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"two bytes of the prefix", "{\\"},
        {"run longer than the window", std::string(10000, 'a')},
        {"run of zeros", std::string(5000, '\0')},
        {"every byte value", allBytes},
        {"dictionary wrap-around", wrapping},
        {"longer than 4096 and 1023", RandomRtfLikeText(70000, 3)},
        {"prefix text itself", "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes compressed = Compress(c.text);
        // Even empty text yields the full 16-byte header.
        ASSERT_GE(compressed.size(), 16u);
        // The first DWORD counts every byte after itself. For kExample2, 30 bytes in all give 26,
        // which is 0x1a.
        EXPECT_EQ(compressed[0] | compressed[1] << 8 | compressed[2] << 16 | compressed[3] << 24,
                  int(compressed.size() - 4));
        std::string text;
        EXPECT_EQ(Decompress(compressed, text), Status::Ok);
        EXPECT_EQ(text, c.text);
    }
}

TEST(CompressedRtfTest, DamagedDataIsRefusedOrEndsQuietly)
{
    std::string text;
    // Anything shorter than the 16-byte header is TooShort, including 15 bytes cut from a valid
    // body.
    EXPECT_EQ(Decompress({}, text), Status::TooShort);
    EXPECT_EQ(Decompress(Bytes(kExample1.begin(), kExample1.begin() + 15), text), Status::TooShort);

    Bytes badCrc = kExample1;
    // Byte 20 lies in the CRC-covered tokens, so flipping one bit there makes the body fail its
    // CRC.
    badCrc[20] ^= 1;
    EXPECT_EQ(Decompress(badCrc, text), Status::BadCrc);

    Bytes badMagic = kExample1;
    // Byte 8 starts the type field; an unknown type is reported before the tokens are read.
    badMagic[8] = 'X';
    EXPECT_EQ(Decompress(badMagic, text), Status::UnknownType);

    Bytes sizeBeyond = kExample1;
    // A compressed size one byte larger than the data, the 0xFFFFFFFF maximum and 11 are all
    // refused. 11 is smaller than the 12 bytes of raw size, type and CRC that the size must cover.
    PutDword(sizeBeyond, 0, DWORD(kExample1.size() - 4 + 1));
    EXPECT_EQ(Decompress(sizeBeyond, text), Status::SizeBeyondData);
    PutDword(sizeBeyond, 0, 0xFFFFFFFF);
    EXPECT_EQ(Decompress(sizeBeyond, text), Status::SizeBeyondData);
    PutDword(sizeBeyond, 0, 11);
    EXPECT_EQ(Decompress(sizeBeyond, text), Status::SizeBeyondData);

    // The raw size is not trusted: far too large changes nothing.
    Bytes hugeRaw = kExample1;
    // Even the largest raw size neither fails nor changes the decoded text, so the decoder takes
    // the text's length from the tokens, not from this field.
    PutDword(hugeRaw, 4, 0xFFFFFFFF);
    EXPECT_EQ(Decompress(hugeRaw, text), Status::Ok);
    EXPECT_EQ(text, kExample1Text);

    // Trailing bytes after the announced size are ignored.
    Bytes trailing = kExample1;
    trailing.insert(trailing.end(), {0, 0, 0});
    EXPECT_EQ(Decompress(trailing, text), Status::Ok);
    EXPECT_EQ(text, kExample1Text);

    // A token stream cut before its end marker gives the text so far.
    const std::string long_text = RandomRtfLikeText(3000, 4);
    const Bytes full = Compress(long_text);
    // The cuts are one token byte past the header, the middle, and two bytes before the end. Each
    // cut gets a matching size and a fresh CRC, so only the token stream is damaged.
    for (size_t cut : {size_t(17), full.size() / 2, full.size() - 2}) {
        Bytes truncated(full.begin(), full.begin() + long(cut));
        PutDword(truncated, 0, DWORD(truncated.size() - 4));
        FixCrc(truncated);
        EXPECT_EQ(Decompress(truncated, text), Status::Ok);
        // The decoded text must be a prefix of the original, whatever its length.
        EXPECT_EQ(long_text.compare(0, text.size(), text), 0);
        // Only the end marker missing: everything is there.
        EXPECT_EQ(text.size() == long_text.size(), cut == full.size() - 2);
    }
}

// Eight bytes of text per byte of tokens: the text goes no further than the
// size the header declares nor than the message may hold; past either the
// body is refused with the reason, never cut short.
TEST(CompressedRtfTest, ExpansionStopsAtTheDeclaredSizeAndAtWhatTheMessageMayHold)
{
    // The text is the 13-byte head, 200000 copies of 'a' and '}', which is 200014 bytes in all.
    const std::string head = "{\\rtf1\\ansi a";
    const size_t run = 200000;
    const std::string text = head + std::string(run, 'a') + "}";
    // The "one byte more" case sets the limit to 200013, one byte under the text. The plain codec
    // knows no limit and reports Ok, but CRtfCompressor refuses with that number in its message.
    const struct {
        const char* what;
        std::optional<DWORD> declared;
        size_t limit;
        Status status;
        const char* refusal;
    } cases[] = {
        {"within both", std::nullopt, text.size(), Status::Ok, nullptr},
        {"declared far larger", 0xFFFFFFFF, text.size(), Status::Ok, nullptr},
        {"declared one byte short", DWORD(text.size() - 1), SIZE_MAX, Status::LongerThanDeclared,
         "The compressed RTF body goes on past the size its header declares."},
        {"declared a tenth", DWORD(text.size() / 10), SIZE_MAX, Status::LongerThanDeclared,
         "The compressed RTF body goes on past the size its header declares."},
        {"declared nothing", 0, SIZE_MAX, Status::LongerThanDeclared,
         "The compressed RTF body goes on past the size its header declares."},
        {"one byte more than the message may hold", std::nullopt, text.size() - 1, Status::Ok,
         "The RTF body decompresses to more than 200013 bytes, the most this message may hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream encodes head, run and tail at about eight text bytes per token byte. When
        // declared is empty, the header's raw size is left to the helper.
        const Bytes stream = EightFoldRtf(head, run, "}", c.declared);
        // The stream must be under a seventh of the text, so each case really tests expansion.
        EXPECT_LT(stream.size() * 7, text.size());
        std::string decoded;
        EXPECT_EQ(Decompress(stream, decoded), c.status);
        // A refused body leaves the output empty rather than holding a part of the text.
        EXPECT_EQ(decoded, c.status == Status::Ok ? text : "");

        TestContext context;
        // Only CRtfCompressor applies maxBodyText; the plain codec above never sees it.
        context.maxBodyText = c.limit;
        try {
            const CStringA read = CRtfCompressor(context).Decompress(ToBuffer(stream));
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_EQ(read.str(), text);
        } catch (const Error::KvException& e) {
            ASSERT_NE(c.refusal, nullptr) << e.GetErrorText();
            // rfind with position 0 checks that the error text starts with the expected refusal;
            // the text may go on after it.
            EXPECT_EQ(std::string(e.GetErrorText()).rfind(c.refusal, 0), 0u) << e.GetErrorText();
        }
    }
}

TEST(CompressedRtfTest, CompressorReadsInPiecesAndJoinsThemWithoutGaps)
{
    TestContext context;
    const std::string text = RandomRtfLikeText(5000, 5);
    const CRefCountPtr<KvMemoryBuffer> compressed = CRtfCompressor(context).Compress(CStringA(text));
    ASSERT_TRUE(compressed);
    // CRtfCompressor must give the same bytes as the plain codec for the same text.
    EXPECT_EQ(ToBytes(*compressed), Compress(text));
    EXPECT_EQ(std::string(CRtfCompressor(context).Decompress(compressed).GetString()), text);

    // One MAPI initialisation per context, logged at the detailed level.
    ASSERT_EQ(context.Lines().size(), 1u);
    EXPECT_EQ(context.Lines()[0], (std::pair<std::string, int>("Attempt to load MAPI. Result: 0", 1)));

    // A zero byte ends what is kept of its 1023-byte piece only.
    std::string withZero = RandomRtfLikeText(3000, 6);
    withZero[100] = '\0';
    const CStringA read = CRtfCompressor(context).Decompress(ToBuffer(Compress(withZero)));
    // The zero at 100 drops bytes 100 to 1022, the rest of its first 1023-byte piece. Bytes from
    // 1023 on are kept, so 100 + 1977 = 2077 bytes come back.
    EXPECT_EQ(std::string(read.GetString(), size_t(read.GetLength())), withZero.substr(0, 100) + withZero.substr(1023));

    // Empty text both ways.
    const CRefCountPtr<KvMemoryBuffer> empty = CRtfCompressor(context).Compress("");
    // Empty text compresses to something that decodes back to an empty string.
    EXPECT_EQ(CRtfCompressor(context).Decompress(empty), "");
}

TEST(CompressedRtfTest, CompressorRefusesDamagedBodiesAndMissingMapi)
{
    TestContext context;
    Bytes damaged = kExample1;
    // Byte 30 is inside the CRC-covered tokens. The wrapper reports MAPI_E_CORRUPT_DATA, which
    // arrives as KvExceptionMAPI with its code, message and source file.
    damaged[30] ^= 0x10;
    try {
        CRtfCompressor(context).Decompress(ToBuffer(damaged));
        FAIL() << "no error";
    } catch (const Error::KvExceptionMAPI& e) {
        EXPECT_EQ(e.GetCode(), MAPI_E_CORRUPT_DATA);
        EXPECT_EQ(e.GetMessage(), "Failed to wrap compressed RTF stream.");
        EXPECT_EQ(e.GetSourceFile(), "RtfCompressor.cpp");
    }

    // TestContext(true) makes the MAPI load fail. Each call tries again, throws and logs its own
    // line at level 0, so a failure is not remembered between calls.
    TestContext failing(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CRtfCompressor(failing).Compress("{\\rtf1}");
            FAIL() << "no error";
        } catch (const Error::KvExceptionText& e) {
            EXPECT_EQ(e.GetErrorText(), "Failed to load and initialize MAPI32.dll");
        }
    }
    // Tried again at the second operation.
    ASSERT_EQ(failing.Lines().size(), 2u);
    EXPECT_EQ(failing.Lines()[1],
              (std::pair<std::string, int>("Attempt to load MAPI. Failed to load dll. MAPI32.dll may be missing.", 0)));
}

TEST(CompressedRtfTest, WrapperAndMemoryStreamContracts)
{
    // CreateInstance gives an object with no reference, and the CComPtr takes the one that
    // releases it at the end of the test.
    CComObject<CMemoryStream>* raw = nullptr;
    ASSERT_EQ(CComObject<CMemoryStream>::CreateInstance(&raw), S_OK);
    const CComPtr<CComObject<CMemoryStream>> memory(raw);

    // The pointer starts non-null so the test can see that a refused call sets it to null.
    IStream* wrapped = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(WrapCompressedRTFStream(memory, 0x40, &wrapped), MAPI_E_UNKNOWN_FLAGS);
    EXPECT_EQ(wrapped, nullptr);
    EXPECT_EQ(WrapCompressedRTFStream(nullptr, 0, &wrapped), E_INVALIDARG);
    // An empty stream is too short to be compressed RTF.
    EXPECT_EQ(WrapCompressedRTFStream(memory, 0, &wrapped), MAPI_E_CORRUPT_DATA);

    // Writes go to the buffer's position, reads come from the read offset.
    ULONG n = 0;
    EXPECT_EQ(memory->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    LARGE_INTEGER two{};
    two.QuadPart = 2;
    ULARGE_INTEGER position{};
    // Seeking to 2 moves the write position only, so "XY" overwrites "cd". The next Read still
    // starts at offset 0, which shows that reads keep their own offset.
    EXPECT_EQ(memory->Seek(two, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 2u);
    EXPECT_EQ(memory->Write("XY", 2, nullptr), S_OK);
    char piece[8] = {};
    EXPECT_EQ(memory->Read(piece, 4, &n), S_OK);
    EXPECT_EQ(std::string(piece, n), "abXY");
    EXPECT_EQ(memory->Read(piece, 8, &n), S_OK);
    EXPECT_EQ(std::string(piece, n), "ef");
    // Reading at the end returns S_OK with zero bytes, not an error.
    EXPECT_EQ(memory->Read(piece, 8, &n), S_OK);
    EXPECT_EQ(n, 0u);
    STATSTG stat{};
    EXPECT_EQ(memory->Stat(&stat, STATFLAG_NONAME), S_OK);
    // The size stays 6 because the overwrite stayed inside the written bytes.
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    IStream* clone = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(memory->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

namespace {

// Replaces the RTF body of the message with the given compressed bytes.
class RtfReplacer : public KvTnefStreamCopier {
public:
    // Stream copier that swaps one property's bytes in every attMAPIProps record before the base
    // copier handles it. replaced tells the test whether any list held property 0x1009; if none
    // did, the output equals the input.
    RtfReplacer(CRefCountPtr<KvMemoryBuffer> input, CRefCountPtr<KvMemoryBuffer> body)
        : KvTnefStreamCopier(std::move(input)), m_body(std::move(body))
    {
    }
    bool replaced = false;

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override
    {
        if (envelope.GetId() == attMAPIProps) {
            KvTnefAttribMapiProps list(envelope.GetRawData());
            if (const CRefCountPtr<CMapiPropertyValue> rtf = list.Find(0x1009)) {
                rtf->GetContent()->SetBinary(new KvTnefRawData(m_body->GetData(), m_body->GetSize()));
                // The edited list is encoded again and set on the envelope, so the base copier
                // writes the new bytes.
                envelope.SetRawData(list.ToRawData());
                replaced = true;
            }
        }
        // Every attribute, changed or not, goes on to the base copier, which writes it to the
        // output.
        KvTnefStreamCopier::ProcessAttribute(envelope);
    }

private:
    CRefCountPtr<KvMemoryBuffer> m_body;
};

}  // namespace

// tnef extracts from a message the RTF body we compressed.
TEST(CompressedRtfTest, TnefExtractsTheBodyWeCompressed)
{
    KV_REQUIRE_SAMPLES();
    if (!HasTool("tnef"))
        GTEST_SKIP() << "tnef is not installed";
    TestContext context;
    // The baseline ends with a zero byte, as the body's raw size counts it.
    std::string rtf = Baseline("rtf");
    // Trailing zeros are removed because CStringA(rtf.c_str()) would stop at the first zero
    // anyway. The expected text then matches what was compressed.
    rtf.erase(rtf.find_last_not_of('\0') + 1);
    // The 3000 added bytes make the body span several of the compressor's 1023-byte pieces.
    rtf += "{\\pard Added below: " + std::string(3000, 'z') + "\\par}";
    RtfReplacer replacer(ToBuffer(ReadFile(SampleFolder() / "rtf.tnef")),
                         CRtfCompressor(context).Compress(CStringA(rtf.c_str())));
    replacer.Proceed();
    ASSERT_TRUE(replacer.replaced);

    TempFolder folder;
    WriteFile(folder.path() / "ours.tnef", ToBytes(*replacer.GetOutput()));
    // The tnef tool runs in the temporary folder, prefers the RTF body and saves it as body.rtf
    // beside ours.tnef.
    const ToolResult result =
        RunTool("cd " + folder.path().string() + " && tnef -f ours.tnef --save-body=body --body-pref=r");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const Bytes extracted = ReadFile(folder.path() / "body.rtf");
    EXPECT_EQ(std::string(extracted.begin(), extracted.end()), rtf);
}
