#include <gtest/gtest.h>

#include <map>

#include "base/KvException.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

namespace {

// Walks every record: counts the ids, parses the property lists, and copies
// as the base does.
class WalkingCopier : public KvTnefStreamCopier {
public:
    using KvTnefStreamCopier::KvTnefStreamCopier;

    std::vector<DWORD> ids;
    std::vector<CStringA> propertyErrors;
    int listsParsed = 0;
    int listsReencodedExactly = 0;
    int finishCalls = 0;

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override
    {
        ids.push_back(envelope.GetId());
        if (envelope.GetId() == attMAPIProps || envelope.GetId() == attAttachment) {
            try {
                const KvTnefAttribMapiProps list(envelope.GetRawData());
                ++listsParsed;
                const CRefCountPtr<KvTnefRawData> original = envelope.GetRawData();
                const CRefCountPtr<KvTnefRawData> again = list.ToRawData();
                if (Bytes(again->GetData(), again->GetData() + again->GetSize()) ==
                    Bytes(original->GetData(), original->GetData() + original->GetSize()))
                    ++listsReencodedExactly;
            } catch (const Error::KvException& e) {
                propertyErrors.push_back(e.GetErrorText());
            }
        }
        KvTnefStreamCopier::ProcessAttribute(envelope);
    }
    void Finish() override { ++finishCalls; }
};

Bytes Copy(const Bytes& input)
{
    KvTnefStreamCopier copier(ToBuffer(input));
    copier.Proceed();
    return ToBytes(*copier.GetOutput());
}

CStringA CopyError(const Bytes& input, Bytes* output = nullptr)
{
    KvTnefStreamCopier copier(ToBuffer(input));
    try {
        copier.Proceed();
    } catch (const Error::KvExceptionText& e) {
        if (output)
            *output = ToBytes(*copier.GetOutput());
        EXPECT_EQ(e.GetSourceFile(), "");
        EXPECT_EQ(e.GetLine(), 0);
        return e.GetErrorText();
    }
    return "no error";
}

}  // namespace

// Every outside sample is read, walked and written back byte for byte; only
// the stray byte after the last record of garbage-at-end is dropped.
TEST(KvTnefStreamCopierTest, SamplesAreWalkedAndCopiedByteForByte)
{
    KV_REQUIRE_SAMPLES();
    const std::map<std::string, size_t> trailingGarbage = {{"garbage-at-end", 1}};
    for (const std::string& name : SampleNames()) {
        SCOPED_TRACE(name);
        const Bytes input = ReadFile(SampleFolder() / (name + ".tnef"));
        WalkingCopier copier(ToBuffer(input));
        copier.Proceed();
        const size_t dropped = trailingGarbage.count(name) ? trailingGarbage.at(name) : 0;
        EXPECT_EQ(ToBytes(*copier.GetOutput()), Bytes(input.begin(), input.end() - long(dropped)));
        EXPECT_FALSE(copier.ids.empty());
        EXPECT_EQ(copier.finishCalls, 1);
        EXPECT_EQ(std::count(copier.ids.begin(), copier.ids.end(), attMAPIProps), 1);

        // The lists re-encode to the same bytes (their padding is zero and
        // every value count 1), except a list with a multi-valued property,
        // which cannot be read at all.
        if (name == "multi-value-attribute") {
            ASSERT_EQ(copier.propertyErrors.size(), 1u);
            EXPECT_EQ(copier.propertyErrors[0].Find("Error deserializing MAPI property 'Simple property: 1205 Type: "
                                                    "1002'. Error: Usuported MAPI property type. 1002. Cannot "
                                                    "deserialize this property., MapiPropertyContent.cpp, "),
                      0)
                << copier.propertyErrors[0];
        } else {
            EXPECT_TRUE(copier.propertyErrors.empty()) << copier.propertyErrors.front();
        }
        EXPECT_EQ(copier.listsReencodedExactly, copier.listsParsed);

        // tnef complains of the stray byte in the original, not in the copy.
        if (dropped && HasTool("tnef")) {
            TempFolder folder;
            WriteFile(folder.path() / "copy.tnef", ToBytes(*copier.GetOutput()));
            const ToolResult listed = RunTool("cd " + folder.path().string() + " && tnef -t -f copy.tnef");
            EXPECT_EQ(listed.exitCode, 0);
            EXPECT_EQ(listed.output.find("ERROR"), std::string::npos) << listed.output;
        }
    }
}

// A wrong checksum is copied as the right one; tnef rejects the damaged
// stream and accepts the copy with the attachments of the original.
TEST(KvTnefStreamCopierTest, WrongChecksumsComeOutCorrectedAndTnefAcceptsThem)
{
    KV_REQUIRE_SAMPLES();
    const Bytes original = ReadFile(SampleFolder() / "two-files.tnef");
    // Break the checksum of every record: each record ends with its two
    // checksum bytes, found by walking the lengths.
    Bytes damaged = original;
    for (size_t pos = 6; pos + 9 <= damaged.size();) {
        const DWORD length = DWORD(damaged[pos + 5]) | DWORD(damaged[pos + 6]) << 8 | DWORD(damaged[pos + 7]) << 16 |
                             DWORD(damaged[pos + 8]) << 24;
        const size_t checksumAt = pos + 9 + length;
        damaged[checksumAt] ^= 0x5A;
        pos = checksumAt + 2;
    }
    ASSERT_NE(damaged, original);
    const Bytes copy = Copy(damaged);
    EXPECT_EQ(copy, original);

    if (!HasTool("tnef"))
        GTEST_SKIP() << "tnef is not installed";
    TempFolder folder;
    WriteFile(folder.path() / "damaged.tnef", damaged);
    WriteFile(folder.path() / "copy.tnef", copy);
    EXPECT_NE(RunTool("cd " + folder.path().string() + " && tnef -t -f damaged.tnef").exitCode, 0);
    const ToolResult listed = RunTool("cd " + folder.path().string() + " && tnef -t -f copy.tnef");
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(listed.output.find("AUTHORS"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("README"), std::string::npos) << listed.output;
}

TEST(KvTnefStreamCopierTest, SyntheticStreamIsCopiedAndHooksSeeEveryLaterRecord)
{
    const Bytes input = TnefBuilder()
                            .Version()
                            .Codepage()
                            .Record(TnefLevelMessage, 0x00018004, {'H', 'i'})
                            .Record(TnefLevelAttachment, attAttachData, {})
                            .Record(TnefLevelAttachment, attAttachTitle, {'a', '.', 'p', 'n', 'g'})
                            .bytes();
    WalkingCopier copier(ToBuffer(input));
    copier.Proceed();
    EXPECT_EQ(ToBytes(*copier.GetOutput()), input);
    EXPECT_EQ(copier.ids, (std::vector<DWORD>{0x00018004, attAttachData, attAttachTitle}));
    EXPECT_EQ(copier.finishCalls, 1);

    // Run again: a fresh output, not the old one doubled.
    copier.Proceed();
    EXPECT_EQ(ToBytes(*copier.GetOutput()), input);
}

TEST(KvTnefStreamCopierTest, BadStreamsFailWithTheirTexts)
{
    EXPECT_EQ(CopyError({}), "KvTnefStreamCopier::Proceed. Data received is not a valid TNEF stream. Signature: 0");
    EXPECT_EQ(CopyError({0x78, 0x9F, 0x3E}),
              "KvTnefStreamCopier::Proceed. Data received is not a valid TNEF stream. Signature: 0");

    Bytes output;
    EXPECT_EQ(CopyError(TnefBuilder(0x12345678, 0xABCD).Version().bytes(), &output),
              "KvTnefStreamCopier::Proceed. Data received is not a valid TNEF stream. Signature: 12345678");
    EXPECT_EQ(output, (Bytes{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}));

    // The first record must be the version; signature, key and that record
    // are in the (discarded) output by then.
    const Bytes noVersion = TnefBuilder().Record(TnefLevelMessage, attMAPIProps, {0, 0, 0, 0}).Version().bytes();
    EXPECT_EQ(CopyError(noVersion, &output),
              "KvTnefStreamCopier::Proceed. Received TNEF data has no version number.Attrib found instead of "
              "version: 69003");
    EXPECT_EQ(output, Bytes(noVersion.begin(), noVersion.begin() + 6 + 15));
}

// What follows the last complete record is dropped silently: a partial
// header, a record longer than the data (never allocated), a missing
// checksum.
TEST(KvTnefStreamCopierTest, IncompleteTrailingRecordsAreDropped)
{
    const Bytes good = TnefBuilder().Version().Codepage().Record(TnefLevelMessage, 0x00018004, {'x'}).bytes();
    const std::vector<Bytes> tails = {
        {0x01},
        {0x01, 0x04, 0x80, 0x01, 0x00, 0x05, 0x00},
        ByteWriter().U8(2).U32(attAttachData).U32(0xFFFFFFF0u).Text("only a few bytes").bytes(),
        ByteWriter().U8(2).U32(attAttachData).U32(3).Text("abc").U8(0x26).bytes(),
    };
    for (const Bytes& tail : tails) {
        Bytes input = good;
        input.insert(input.end(), tail.begin(), tail.end());
        EXPECT_EQ(Copy(input), good);
    }
}

TEST(KvTnefStreamCopierTest, FirstTwoRecordsAreWrittenWithWhatWasThere)
{
    // A version record that claims more than the stream holds keeps the
    // bytes that are there, under their real length.
    const Bytes cut = ByteWriter().U32(TnefSignature).U16(1).U8(1).U32(attTnefVersion).U32(1000).U32(0x00010000).bytes();
    const Bytes expected =
        ByteWriter().U32(TnefSignature).U16(1).U8(1).U32(attTnefVersion).U32(4).U32(0x00010000).U16(1).bytes();
    EXPECT_EQ(Copy(cut), expected);

    // A stream that ends after the version gets nothing added.
    const Bytes versionOnly = TnefBuilder().Version().bytes();
    EXPECT_EQ(Copy(versionOnly), versionOnly);

    // A second record cut inside its header is written with zeros for the
    // missing fields.
    Bytes partialSecond = versionOnly;
    partialSecond.push_back(0x01);
    EXPECT_EQ(Copy(partialSecond), ByteWriter().Append(versionOnly).U8(1).U32(0).U32(0).U16(0).bytes());
}

TEST(KvTnefStreamCopierTest, EnvelopeReadsNoMoreThanTheInputHolds)
{
    const Bytes record = ByteWriter().U8(2).U32(attAttachData).U32(0xFFFFFFFFu).Text("abc").bytes();
    const CRefCountPtr<KvMemoryBuffer> source = ToBuffer(record);
    KvTnefAttribEnvelope envelope;
    EXPECT_FALSE(envelope.Read(source));
    EXPECT_EQ(envelope.GetLevel(), 2);
    EXPECT_EQ(envelope.GetId(), attAttachData);
    ASSERT_TRUE(envelope.GetRawData());
    EXPECT_EQ(envelope.GetRawData()->GetSize(), 3u);

    // A zero-length record reads and writes as level, id, 0 and checksum 0.
    const Bytes empty = ByteWriter().U8(1).U32(0x00018004).U32(0).U16(0).bytes();
    EXPECT_TRUE(envelope.Read(ToBuffer(empty)));
    const CRefCountPtr<KvMemoryBuffer> target(new KvMemoryBuffer());
    envelope.Write(target);
    EXPECT_EQ(ToBytes(*target), empty);

    // SetRawData keeps the checksum of the new data.
    envelope.SetRawData(new KvTnefRawData(reinterpret_cast<const BYTE*>("\xFF\xFF\x02"), 3));
    EXPECT_EQ(envelope.GetChecksum(), 0x0200);
    EXPECT_EQ(envelope.ComputeChecksum(), 0x0200);
}
