/*
 * Checks the reply-pattern cipher against the openssl command line. A committed plaintext and its
 * enciphered file must decipher and encipher into each other. The key and ciphertexts openssl
 * makes with RC2-CBC and a zero IV must equal those of the decoder class and of the pattern tool.
 * The tool must replace whatever stands at its temporary name. The test that needs openssl is
 * skipped without it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sink/CRsaDecoder.h"
#include "sink/CTextTemplatesReader.h"
#include "sink/ReplyPatternsPassword.h"
#include "sink/tests/ReplyPatternFiles.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

// Decrypt writes the plaintext's length back into length, and the bytes past it are dropped.
std::string Decipher(std::string bytes)
{
    Crypt::CRsaDecoder decoder;
    decoder.Initialize(ReplyPatternsPassword::Default());
    auto length = static_cast<DWORD>(bytes.size());
    decoder.Decrypt(reinterpret_cast<BYTE*>(bytes.data()), length);
    return bytes.substr(0, length);
}

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> Shell(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // Output counts only when the command exits with status zero, so a failing command gives
    // nullopt even after printing.
    return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// Lower-case, high nibble first, as openssl prints a digest.
std::string Hex(const BYTE* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(ReplyPatternCipherTest, ReadsAndMakesTheCommittedKnownAnswer)
{
    // reply_kat.dat was made with the openssl command line from reply_kat.txt.
    const std::string plain = Golden("reply_kat.txt");
    const std::string cipher = Golden("reply_kat.dat");
    // An empty golden file would let both equalities below pass without checking anything.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(Decipher(cipher), plain);
    EXPECT_EQ(EncipherPattern(plain), cipher);
    const std::u16string text = CTextTemplatesReader::DecodeText(reinterpret_cast<const BYTE*>(plain.data()),
                                                                 plain.size(), "reply_kat.txt");
    // DecodeText must yield these three lines, one of them with non-ASCII letters.
    EXPECT_EQ(text, u"-----Original Message-----\n^On .* wrote:$\n-----Wiadomo\u015B\u0107 oryginalna-----\n");
}

class OpensslCommandLineTest : public SinkFilesFixture {};

TEST_F(OpensslCommandLineTest, FilesOfTheCommandLineAndOfOurToolAreTheSame)
{
    if (!Shell("command -v openssl >/dev/null 2>&1"))
        GTEST_SKIP() << "no openssl command line";
    const std::string folder = Folder();
    // The key, computed by the command line from the UTF-16LE password.
    std::string passwordBytes;
    // Low byte first for each UTF-16 unit, giving the UTF-16LE bytes the key is derived from.
    for (const char16_t unit : ReplyPatternsPassword::Default()) {
        passwordBytes += static_cast<char>(unit & 0xFF);
        passwordBytes += static_cast<char>(unit >> 8);
    }
    WriteBytes(folder + "/password.bin", passwordBytes);
    const auto digest = Shell("openssl dgst -md5 -r '" + folder + "/password.bin'");
    ASSERT_TRUE(digest);
    // With -r the hex digest comes first, and an MD5 digest is 32 hex characters.
    const std::string key = digest->substr(0, 32);
    Crypt::CRsaDecoder decoder;
    decoder.Initialize(ReplyPatternsPassword::Default());
    EXPECT_EQ(Hex(decoder.GetKey(), Crypt::CRsaDecoder::kKeyBytes), key);

    // 0, 7 and 8 test the padding edges of the 8-byte block. A whole block is added each time, so
    // 0 bytes give 8, 7 give 8, and 8 give 16.
    for (const size_t length : {0, 7, 8, 1000}) {
        SCOPED_TRACE(length);
        std::string plain;
        for (size_t i = 0; i < length; ++i)
            plain += static_cast<char>((i * 37 + 11) & 0xFF);
        const std::string in = folder + "/plain.bin";
        const std::string theirs = folder + "/openssl.dat";
        const std::string ours = folder + "/tool.dat";
        WriteBytes(in, plain);
        // RC2 is offered by openssl's legacy provider; the default provider is named too, since
        // naming any provider replaces the default set.
        ASSERT_TRUE(Shell("openssl enc -e -rc2-cbc -K " + key + " -iv 0000000000000000 -provider legacy "
                          "-provider default -in '" + in + "' -out '" + theirs + "'"));
        ASSERT_TRUE(Shell("'" KV_BIN_DIR "/KvReplyPatternTool' '" + in + "' '" + ours + "'"));
        const std::string cipher = ReadBytes(theirs);
        EXPECT_EQ(cipher.size(), (length / 8 + 1) * 8);
        EXPECT_EQ(ReadBytes(ours), cipher);
        EXPECT_EQ(Decipher(cipher), plain);

        // And the tool reads the command line's files back.
        ASSERT_TRUE(Shell("'" KV_BIN_DIR "/KvReplyPatternTool' --decrypt '" + theirs + "' '" + ours + "'"));
        EXPECT_EQ(ReadBytes(ours), plain);
    }
}

class ReplyPatternToolTest : public SinkFilesFixture {};

// The output's folder may be one another user can write: what stands at
// the tool's temporary name is replaced, never followed or waited on.
TEST_F(ReplyPatternToolTest, WhatStandsAtTheTemporaryNameIsNeitherFollowedNorWaitedOn)
{
    const std::string folder = Folder();
    const std::string in = folder + "/plain.bin";
    const std::string out = folder + "/patterns.dat";
    const std::string rootOnly = folder + "/root-only.txt";
    WriteBytes(in, "Reply patterns");
    const struct {
        const char* name;
        std::string plant;
    } cases[] = {
        {"a link", "ln -s '" + rootOnly + "' '" + out + ".tmp'"},
        {"a dangling link", "ln -s '" + folder + "/made' '" + out + ".tmp'"},
        {"a FIFO", "mkfifo '" + out + ".tmp'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(rootOnly, "root's");
        std::remove((out + ".tmp").c_str());
        ASSERT_TRUE(Shell(c.plant));
        // timeout turns an open that blocks on the FIFO into a failed command instead of a hung
        // test.
        ASSERT_TRUE(Shell("timeout 60 '" KV_BIN_DIR "/KvReplyPatternTool' '" + in + "' '" + out + "'"));
        // The link's target is untouched and the dangling link's target never came into being,
        // while the output still deciphers.
        EXPECT_EQ(ReadBytes(rootOnly), "root's");
        EXPECT_FALSE(Shell("test -e '" + folder + "/made'"));
        EXPECT_EQ(Decipher(ReadBytes(out)), "Reply patterns");
    }
}

}  // namespace
}  // namespace SinkTest
