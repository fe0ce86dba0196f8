/*
 * Checks the reply-template service, which reads enciphered pattern files from the Data subfolder
 * of the fixture folder, decodes them and caches each by its file's modification time. SetUp wires
 * a recording log into a services container and hands that container to the service, so every line
 * the service logs lands in m_log. WritePattern enciphers plain text, writes it and pins the file
 * time. Get calls one of the getters through a member pointer and copies out the string it
 * returns. TakeLines empties the log on each call, so each expectation sees only the lines written
 * since the one before.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/KvException.h"
#include "platform/com/Bstr.h"
#include "platform/registry/Registry.h"
#include "sink/CReplyTextTemplatesImpl.h"
#include "sink/tests/RecordingLog.h"
#include "sink/tests/ReplyPatternFiles.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

class ReplyPatternsTest : public SinkFilesFixture {
protected:
    // The fixture's own SetUp runs first; SetServices comes last, once the container holding the
    // log exists, and before any request.
    void SetUp() override
    {
        SinkFilesFixture::SetUp();
        m_log = RecordingLog::Create();
        m_container = ContainerWithLog(m_log);
        m_service = MakeService<CReplyTextTemplatesImpl>();
        m_service->SetServices(m_container);
    }

    std::string DataPath(const char* name) const { return Folder() + "/Data/" + name; }
    // The time is set after the write because writing moves it; the fixed default lets a later
    // rewrite with the same time look unchanged to the cache.
    void WritePattern(const char* name, const std::string& plain, time_t mtime = 1700000000)
    {
        std::filesystem::create_directories(Folder() + "/Data");
        WriteBytes(DataPath(name), EncipherPattern(plain));
        SetMtime(DataPath(name), mtime);
    }
    static void SetMtime(const std::string& path, time_t seconds)
    {
        // The first timespec is the access time and the second the modification time; flags 0
        // means a symbolic link at the path is followed.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // The CComBSTR owns the returned string and frees it when Get returns, so its text is copied
    // into the u16string first.
    std::u16string Get(void (IReplyTextTemplates::*get)(BSTR*))
    {
        CComBSTR text;
        (m_service.p->*get)(&text);
        return std::u16string(text.View());
    }
    std::u16string Text() { return Get(&IReplyTextTemplates::GetTextTemplate); }
    // The log lines since the last call.
    std::vector<std::string> TakeLines() { return std::exchange(m_log->lines, {}); }
    // The message of the Error::KvExceptionCommon that `call` raises.
    static std::string RaisedMessage(const std::function<void()>& call)
    {
        // Only Error::KvExceptionCommon is caught; when nothing is raised, a text that no expected
        // message equals makes the comparison fail visibly.
        try {
            call();
        } catch (const Error::KvExceptionCommon& e) {
            return std::string(e.GetMessage().GetString());
        }
        return "(nothing raised)";
    }

    CComPtr<RecordingLog> m_log;
    CComPtr<IServicesContainer> m_container;
    CComPtr<CComObjectCached<CReplyTextTemplatesImpl>> m_service;
};

TEST_F(ReplyPatternsTest, ReadsEachFileOnceUntilItsTimeChanges)
{
    WritePattern("reply_text.dat", "\xEF\xBB\xBFtext marker");
    WritePattern("reply_html.dat", "html marker");
    // UTF-16LE without a mark, recognised by its zero second byte; the explicit length keeps the
    // zeros in the string.
    WritePattern("reply_rtf.dat", std::string("r\0t\0f\0", 6));
    const std::string attempt = "I Attempting to read regexp definition from file '" + DataPath("reply_text.dat") + "'";

    EXPECT_EQ(Text(), u"text marker");
    // A first request writes three lines, each starting with "I ": an empty one, the attempt
    // naming the path, and the cache miss.
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"I ", attempt,
                                                     "I Regexp definition not found in cache. Data read from file."}));

    // Same time, other content: the cached text is served, the file unread.
    WriteBytes(DataPath("reply_text.dat"), EncipherPattern("rewritten"));
    // The time is put back to the cached one after the rewrite moved it; only the time is
    // compared, so the new content stays unread.
    SetMtime(DataPath("reply_text.dat"), 1700000000);
    EXPECT_EQ(Text(), u"text marker");
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"I ", attempt, "I Regexp definition loaded from cache."}));

    // An earlier time counts as a change as much as a later one.
    SetMtime(DataPath("reply_text.dat"), 1600000000);
    // The cache looks for a different time, not a newer one, so the earlier time makes this
    // request read "rewritten".
    EXPECT_EQ(Text(), u"rewritten");
    EXPECT_EQ(TakeLines().back(), "I Regexp definition file changed. Data read from file.");

    // Each body kind has its own file and entry.
    EXPECT_EQ(Get(&IReplyTextTemplates::GetHtmlTemplate), u"html marker");
    EXPECT_EQ(Get(&IReplyTextTemplates::GetRtfTemplate), u"rtf");
    // The RTF request logs a miss of its own, so no cache entry is shared between body kinds.
    EXPECT_EQ(TakeLines().back(), "I Regexp definition not found in cache. Data read from file.");

    // At the normal level only the empty line is written, on every request.
    m_log->SetLevel(0);
    // At level 0 the attempt and cache lines are left out, but each request still writes its empty
    // line: two requests, two lines.
    Text();
    Text();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"I ", "I "}));
}

TEST_F(ReplyPatternsTest, DecodesEveryAcceptedEncoding)
{
    struct Case {
        const char* what;
        std::string plain;
        std::u16string text;
    };
    // The first bytes pick the decoding: an FF FE mark, or a second byte of 0 or below 5, means
    // UTF-16LE; an EF BB BF mark means UTF-8; anything else is ANSI 1250. In UTF-16LE the bytes
    // 0x41 0x04 form the one unit 0x0441, an odd trailing byte is dropped and a zero unit ends the
    // text.
    const Case cases[] = {
        {"UTF-16LE with mark", std::string("\xFF\xFEh\0i\0", 6), u"hi"},
        {"UTF-16LE with mark, odd byte dropped", std::string("\xFF\xFEh\0i\0x", 7), u"hi"},
        {"UTF-16LE, second byte 0", std::string("a\0b\0\0\0c\0", 8), u"ab"},
        {"UTF-16LE, second byte below 5", std::string("\x41\x04", 2), u"\u0441"},
        {"UTF-8 with mark", "\xEF\xBB\xBFza\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", u"za\u017C\u00F3\u0142\u0107"},
        {"UTF-8, bad byte replaced", "\xEF\xBB\xBFx\xFF", u"x\uFFFD"},
        {"ANSI (1250), odd length keeps its last byte", "ab\xB9", u"ab\u0105"},
        {"ANSI, one byte", "a", u"a"},
        {"ANSI up to a zero", std::string("ab\0cd", 5), u"ab"},
        {"nothing", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CTextTemplatesReader::DecodeText(reinterpret_cast<const BYTE*>(c.plain.data()), c.plain.size(), "p"),
                  c.text);
    }
    // Through the file too: the decoder's plaintext keeps its odd last byte.
    WritePattern("reply_text.dat", "line one\nline 2");
    EXPECT_EQ(Text(), u"line one\nline 2");

    const std::string mark = "\xEF\xBB\xBF";
    // A UTF-8 mark with nothing after it cannot be converted; the message quotes the path exactly
    // as given.
    EXPECT_EQ(RaisedMessage([&] {
                  CTextTemplatesReader::DecodeText(reinterpret_cast<const BYTE*>(mark.data()), 3, "C:\\x.dat");
              }),
              "Failed to convert file \"C:\\x.dat\" content from UTF8 to Unicode. Try to provide this file in "
              "Unicode encoding.");
}

TEST_F(ReplyPatternsTest, FailuresRaiseAndLeaveTheServiceUsable)
{
    // No Data folder: nothing is created by looking.
    EXPECT_EQ(RaisedMessage([&] { Text(); }), "Cannot open file.");
    EXPECT_FALSE(Exists(Folder() + "/Data"));

    WritePattern("reply_text.dat", "good");
    EXPECT_EQ(Text(), u"good");

    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Twelve plaintext bytes enciphered whole; 15 bytes breaks the block length, and the first 8
    // bytes alone leave padding that does not check.
    const std::string valid = EncipherPattern("twelve bytes");
    const Case cases[] = {
        {"length no multiple of 8", valid.substr(0, 15), "Error while decrypting data."},
        {"bad padding", valid.substr(0, 8), "Error while decrypting data."},
        {"UTF-8 mark alone", EncipherPattern("\xEF\xBB\xBF"),
         "Failed to convert file \"" + DataPath("reply_text.dat") +
             "\" content from UTF8 to Unicode. Try to provide this file in Unicode encoding."},
    };
    // Each case raises the time by one, so each write counts as a change and is read instead of
    // served from the cache.
    time_t mtime = 1710000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(DataPath("reply_text.dat"), c.bytes);
        SetMtime(DataPath("reply_text.dat"), ++mtime);
        EXPECT_EQ(RaisedMessage([&] { Text(); }), c.message);
    }
    // Something other than a file in its place is refused, not read.
    std::filesystem::remove(DataPath("reply_text.dat"));
    std::filesystem::create_directory(DataPath("reply_text.dat"));
    EXPECT_EQ(RaisedMessage([&] { Text(); }), "Cannot open file '" + DataPath("reply_text.dat") + "'");
    std::filesystem::remove(DataPath("reply_text.dat"));
    // An empty file keeps the text read before.
    WriteBytes(DataPath("reply_text.dat"), "");
    // The empty file has a new time and is read, yet "good" stays; the failures above did not
    // replace it either.
    SetMtime(DataPath("reply_text.dat"), ++mtime);
    EXPECT_EQ(Text(), u"good");
    // A file set right is read at the next request.
    WritePattern("reply_text.dat", "mended", ++mtime);
    EXPECT_EQ(Text(), u"mended");

    EXPECT_THROW(m_service->GetTextTemplate(nullptr), Error::KvException);
}

TEST_F(ReplyPatternsTest, PasswordComesFromTheRegistryWhenSet)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ReplyPatternsPassword::kRegistryKey, 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char password[] = "Another1Password2";
    // sizeof password counts the terminating zero, so the stored REG_SZ value carries it.
    RegSetValueExA(key, ReplyPatternsPassword::kRegistryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(password),
                   sizeof password);
    RegCloseKey(key);

    WritePattern("reply_text.dat", "with the default");
    // With a password in the registry, a file enciphered with the default password no longer
    // deciphers.
    EXPECT_EQ(RaisedMessage([&] { Text(); }), "Error while decrypting data.");
    std::filesystem::create_directories(Folder() + "/Data");
    WriteBytes(DataPath("reply_text.dat"), EncipherPattern("with the setting", u"Another1Password2"));
    EXPECT_EQ(Text(), u"with the setting");
    // The password never reaches the log.
    for (const std::string& line : m_log->lines)
        EXPECT_EQ(line.find(password), std::string::npos);
}

}  // namespace
}  // namespace SinkTest
