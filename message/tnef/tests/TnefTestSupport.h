// Shared helpers of the TNEF and compressed-RTF tests: the outside samples,
// a byte builder for synthetic streams and the Debian decoders as judges.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/TnefAttributes.h"
#include "platform/win32/WinTypes.h"

namespace TnefTest {

using Bytes = std::vector<BYTE>;

inline std::filesystem::path SampleFolder() { return std::filesystem::path(KV_TESTDATA_DIR) / "tnef"; }

inline Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Names (without .tnef) of every outside sample; empty when the outside
// test data is not beside the checkout.
inline std::vector<std::string> SampleNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SampleFolder(), error))
        if (entry.path().extension() == ".tnef")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

#define KV_REQUIRE_SAMPLES()                                              \
    do {                                                                  \
        if (::TnefTest::SampleNames().empty())                            \
            GTEST_SKIP() << "no outside TNEF samples in " KV_TESTDATA_DIR; \
    } while (0)

inline CRefCountPtr<KvMemoryBuffer> ToBuffer(const Bytes& bytes)
{
    CRefCountPtr<KvMemoryBuffer> buffer(new KvMemoryBuffer());
    if (!bytes.empty())
        buffer->Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    buffer->Rewind();
    return buffer;
}

inline Bytes ToBytes(const KvMemoryBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// The PR_RTF_COMPRESSED bytes of a stream, found by their tag (so also in
// property lists the model refuses); empty when there are none.
inline Bytes RtfBodyOf(const Bytes& stream)
{
    const Bytes tag = {0x02, 0x01, 0x09, 0x10};
    const auto at = std::search(stream.begin(), stream.end(), tag.begin(), tag.end());
    if (stream.end() - at < 12)
        return {};
    const size_t pos = size_t(at - stream.begin()) + 8;
    const size_t n = stream[pos] | stream[pos + 1] << 8 | stream[pos + 2] << 16 | size_t(stream[pos + 3]) << 24;
    return Bytes(stream.begin() + long(pos) + 4, stream.begin() + long(std::min(stream.size(), pos + 4 + n)));
}

// Little-endian byte builder.
class ByteWriter {
public:
    ByteWriter& U8(BYTE v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(WORD v) { return U8(BYTE(v)).U8(BYTE(v >> 8)); }
    ByteWriter& U32(DWORD v) { return U16(WORD(v)).U16(WORD(v >> 16)); }
    ByteWriter& Append(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ByteWriter& Text(const std::string& text) { return Append(Bytes(text.begin(), text.end())); }
    ByteWriter& Zeros(size_t n) { return Append(Bytes(n, 0)); }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Compressed RTF that packs the most text into the fewest bytes, eight bytes
// of text per byte: `head` as literals, then `run` more copies of its last
// byte (tokens of 17 bytes, eight to a control byte), then `tail` and the end
// marker. The header declares `declared` bytes of text, the true length
// unless given.
inline Bytes EightFoldRtf(const std::string& head, size_t run, const std::string& tail,
                          std::optional<DWORD> declared = std::nullopt)
{
    constexpr size_t kMask = 0xFFF;
    ByteWriter tokens;
    Bytes group;
    unsigned control = 0;
    unsigned items = 0;
    size_t write = 207;  // after the preloaded prefix
    const auto next = [&](size_t length) {
        write = (write + length) & kMask;
        if (++items < 8)
            return;
        tokens.U8(BYTE(control)).Append(group);
        group.clear();
        control = 0;
        items = 0;
    };
    const auto literal = [&](char c) {
        group.push_back(BYTE(c));
        next(1);
    };
    const auto token = [&](size_t from, size_t length) {
        control |= 1u << items;
        const unsigned value = unsigned(from << 4 | (length - 2));
        group.push_back(BYTE(value >> 8));
        group.push_back(BYTE(value));
        next(length);
    };
    for (const char c : head)
        literal(c);
    for (size_t left = run; left > 0;) {
        const size_t length = std::min<size_t>(17, left);
        if (length < 2)
            literal(head.back());
        else
            token((write - 1) & kMask, length);  // the byte just written, again and again
        left -= length;
    }
    for (const char c : tail)
        literal(c);
    control |= 1u << items;  // the end marker: a token at the write position
    group.push_back(BYTE(write >> 4));
    group.push_back(BYTE(write << 4));
    tokens.U8(BYTE(control)).Append(group);
    const Bytes& body = tokens.bytes();
    return ByteWriter()
        .U32(DWORD(body.size() + 12))
        .U32(declared.value_or(DWORD(head.size() + run + tail.size())))
        .U32(CompressedRtf::kTypeCompressed)
        .U32(CompressedRtf::Crc(body.data(), body.size()))
        .Append(body)
        .bytes();
}

inline WORD Checksum(const Bytes& data)
{
    unsigned sum = 0;
    for (BYTE b : data)
        sum += b;
    return WORD(sum);
}

// A TNEF stream: signature and key, then records.
class TnefBuilder {
public:
    explicit TnefBuilder(DWORD signature = TnefSignature, WORD key = 0x0102) { m_w.U32(signature).U16(key); }
    // A record with its correct checksum unless one is given.
    TnefBuilder& Record(BYTE level, DWORD id, const Bytes& data, std::optional<WORD> checksum = std::nullopt)
    {
        m_w.U8(level).U32(id).U32(DWORD(data.size())).Append(data).U16(checksum.value_or(Checksum(data)));
        return *this;
    }
    TnefBuilder& Version() { return Record(TnefLevelMessage, attTnefVersion, {0x00, 0x00, 0x01, 0x00}); }
    TnefBuilder& Codepage() { return Record(TnefLevelMessage, 0x00069007, {0xE4, 0x04, 0, 0, 0, 0, 0, 0}); }
    TnefBuilder& Raw(const Bytes& bytes)
    {
        m_w.Append(bytes);
        return *this;
    }
    const Bytes& bytes() const { return m_w.bytes(); }

private:
    ByteWriter m_w;
};

// Runs a shell command; its exit code and standard output.
struct ToolResult {
    int exitCode = -1;
    std::string output;
};

inline ToolResult RunTool(const std::string& command)
{
    ToolResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool HasTool(const std::string& name) { return RunTool("command -v " + name).exitCode == 0; }

// A private temporary folder, removed at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvtnef.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace TnefTest
