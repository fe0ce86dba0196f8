// Throughput of compressed-RTF decoding and encoding and of walking a TNEF
// stream, on synthetic data of realistic shape.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/TnefAttributes.h"
#include "message/tnef/TnefBytes.h"

namespace {

std::string RtfLikeText(size_t size)
{
    // Builds text of exactly `size` bytes from a fixed header and words picked by a generator with
    // a fixed seed, so every run compresses the same input.
    static const char* words[] = {"\\par ", "\\pard\\plain ", "\\f0\\fs20 ", "Dear customer, ", "please find ",
                                  "the report ", "attached. ", "{\\b Regards}", "\\tab ", "\r\n", "Karvelo ",
                                  "quarterly ", "figures "};
    std::mt19937 random(42);
    std::string text = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}";
    while (text.size() < size)
        text += words[random() % std::size(words)];
    // Cuts the last word so the length is exact.
    text.resize(size);
    return text;
}

void Record(KvMemoryBuffer& out, BYTE level, DWORD id, const std::vector<BYTE>& data)
{
    // The checksum is the byte sum truncated to a word, as the record's trailing field.
    DWORD sum = 0;
    for (BYTE b : data)
        sum += b;
    Tnef::WriteField(out, level);
    Tnef::WriteField(out, id);
    Tnef::WriteField(out, DWORD(data.size()));
    Tnef::WriteBytes(out, data.data(), DWORD(data.size()));
    Tnef::WriteField(out, WORD(sum));
}

// A message with an RTF body in its properties and attachments of 64 KiB.
CRefCountPtr<KvMemoryBuffer> SyntheticStream(size_t attachments)
{
    CRefCountPtr<KvMemoryBuffer> stream(new KvMemoryBuffer());
    Tnef::WriteField(*stream, TnefSignature);
    // The signature, the key word 1, then the message's version record and a second message-level
    // record.
    Tnef::WriteField(*stream, WORD(1));
    Record(*stream, TnefLevelMessage, attTnefVersion, {0, 0, 1, 0});
    Record(*stream, TnefLevelMessage, 0x00069007, {0xE2, 0x04, 0, 0, 0, 0, 0, 0});

    const std::string rtf = RtfLikeText(200000);
    // 200000 bytes of text are compressed into the body stored as the single property, binary type
    // 0x0102 with id 0x1009.
    const std::vector<BYTE> body = CompressedRtf::Compress(reinterpret_cast<const BYTE*>(rtf.data()), rtf.size());
    KvMemoryBuffer props;
    Tnef::WriteField(props, DWORD(1));
    Tnef::WriteField(props, WORD(0x0102));
    Tnef::WriteField(props, WORD(0x1009));
    Tnef::WriteField(props, DWORD(1));
    Tnef::WriteField(props, DWORD(body.size()));
    Tnef::WriteBytes(props, body.data(), DWORD(body.size()));
    // The value length is followed by the padding for a value of that length, so the list has the
    // layout of a written one.
    Tnef::WritePadding(props, DWORD(body.size()));
    Record(*stream, TnefLevelMessage, attMAPIProps, std::vector<BYTE>(props.GetData(), props.GetData() + props.GetSize()));

    std::mt19937 random(7);
    std::vector<BYTE> data(65536);
    for (size_t i = 0; i < attachments; ++i) {
        // Each attachment is refilled with bytes from a seeded generator, so each of the 64 KiB
        // attachments differs from the others.
        for (BYTE& b : data)
            b = BYTE(random());
        Record(*stream, TnefLevelAttachment, attAttachTitle, {'a', '.', 'b', 'i', 'n'});
        Record(*stream, TnefLevelAttachment, attAttachData, data);
    }
    return stream;
}

void BM_DecompressRtf(benchmark::State& state)
{
    const std::string text = RtfLikeText(size_t(state.range(0)));
    // Compression happens once outside the loop, so only decompression is timed. The output string
    // is reused across iterations.
    const std::vector<BYTE> compressed = CompressedRtf::Compress(reinterpret_cast<const BYTE*>(text.data()), text.size());
    std::string out;
    for (auto _ : state) {
        CompressedRtf::Decompress(compressed.data(), compressed.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in bytes of uncompressed text. The ratio counter reports the
    // compressed size per byte of text.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = double(compressed.size()) / double(text.size());
}
// Text sizes of 4 KiB, 256 KiB and 4 MiB.
BENCHMARK(BM_DecompressRtf)->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20);

void BM_CompressRtf(benchmark::State& state)
{
    const std::string text = RtfLikeText(size_t(state.range(0)));
    for (auto _ : state) {
        // The compressed vector is created inside the loop, so its allocation is part of each
        // timing.
        std::vector<BYTE> compressed = CompressedRtf::Compress(reinterpret_cast<const BYTE*>(text.data()), text.size());
        benchmark::DoNotOptimize(compressed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CompressRtf)->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20);

// The base copy: every record read, checked and written again.
void BM_WalkTnefStream(benchmark::State& state)
{
    // The stream is built once. A new copier is made in each iteration and walks all of it.
    const CRefCountPtr<KvMemoryBuffer> stream = SyntheticStream(size_t(state.range(0)));
    for (auto _ : state) {
        KvTnefStreamCopier copier(stream);
        copier.Proceed();
        benchmark::DoNotOptimize(copier.GetOutput()->GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream->GetSize()));
}
// 1, 16 or 128 attachments of 64 KiB each, besides the compressed body.
BENCHMARK(BM_WalkTnefStream)->Arg(1)->Arg(16)->Arg(128);

// The copy with the message's property list parsed and written again.
class PropsCopier : public KvTnefStreamCopier {
public:
    using KvTnefStreamCopier::KvTnefStreamCopier;

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override
    {
        // The property list is parsed and encoded again before the base step runs, so the base
        // step copies the re-encoded bytes. Other records pass through unchanged.
        if (envelope.GetId() == attMAPIProps)
            envelope.SetRawData(KvTnefAttribMapiProps(envelope.GetRawData()).ToRawData());
        KvTnefStreamCopier::ProcessAttribute(envelope);
    }
};

void BM_WalkTnefStreamWithProperties(benchmark::State& state)
{
    const CRefCountPtr<KvMemoryBuffer> stream = SyntheticStream(size_t(state.range(0)));
    for (auto _ : state) {
        PropsCopier copier(stream);
        copier.Proceed();
        benchmark::DoNotOptimize(copier.GetOutput()->GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream->GetSize()));
}
// Only 16 attachments are used here; the parsed list holds the single compressed body.
BENCHMARK(BM_WalkTnefStreamWithProperties)->Arg(16);

}  // namespace
