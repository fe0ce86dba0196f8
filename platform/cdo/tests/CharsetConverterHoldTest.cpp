#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/MimeDocument.h"
#include "platform/cdo/MimeDocumentHelpers.h"

namespace {

// The file names of glibc's converter modules loaded in this process.
std::set<std::string> LoadedConverterModules()
{
    std::set<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const size_t slash = path.rfind('/');
            if (path.find("/gconv/") != std::string::npos)
                static_cast<std::set<std::string>*>(data)->insert(path.substr(slash + 1));
            return 0;
        },
        &modules);
    return modules;
}

const char* const kCharsets[] = {"iso-8859-2", "iso-8859-5", "iso-8859-7", "koi8-r", "windows-1250", "windows-1251"};
const char* const kModules[] = {"ISO8859-2.so", "ISO8859-5.so", "ISO8859-7.so", "KOI8-R.so", "CP1250.so", "CP1251.so"};

// A message whose header names the charsets of kCharsets in turn, three
// rounds, each name spelled by `spell`: in encoded words of its Subject, or
// in RFC 2231 file names of its parts.
std::string SubjectNaming(const std::function<std::string(const std::string&)>& spell)
{
    std::string subject;
    for (int round = 0; round < 3; ++round)
        for (const char* charset : kCharsets)
            subject += " =?" + spell(charset) + "?q?a?=";
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject:" + subject +
           "\r\nContent-Type: text/plain\r\n\r\nBody\r\n";
}

std::string FileNamesNaming(const std::function<std::string(const std::string&)>& spell)
{
    std::string message = "From: a@example.com\r\nTo: b@example.com\r\nSubject: s\r\n"
                          "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int round = 0; round < 3; ++round)
        for (const char* charset : kCharsets)
            message += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; " +
                       spell(charset) + "\r\n\r\nx\r\n";
    return message + "--b--\r\n";
}

// Each module would otherwise be unloaded once two others were released
// after it, and loaded again for the next word in its charset. GMime opens
// converters for names glibc cleans of what no name holds, spelled so in
// many ways: the hold learns them where GMime opens them.
TEST(CharsetConverterHold, ModulesOfCharsetsTakingTurnsStayLoadedWhileTheDocumentIsOpen)
{
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"plain names", SubjectNaming([](const std::string& name) { return name; })},
        {"a stray quote", SubjectNaming([](const std::string& name) { return "\"" + name; })},
        {"a stray '='", SubjectNaming([](const std::string& name) { return name + "="; })},
        {"a stray apostrophe", SubjectNaming([](const std::string& name) { return name + "'"; })},
        {"a blank", SubjectNaming([](const std::string& name) { return name + " "; })},
        {"an 8-bit byte", SubjectNaming([](const std::string& name) { return name + "\xe9"; })},
        {"a language", SubjectNaming([](const std::string& name) { return name + "*pl"; })},
        {"RFC 2231", FileNamesNaming([](const std::string& name) { return "filename*=" + name + "''%E1"; })},
        {"RFC 2231, blanks around '='",
         FileNamesNaming([](const std::string& name) { return "filename* = " + name + "''%E1"; })},
        {"RFC 2231, a comment before '='",
         FileNamesNaming([](const std::string& name) { return "filename*(c)=" + name + "''%E1"; })},
        {"RFC 2231, a comment after '='",
         FileNamesNaming([](const std::string& name) { return "filename*=(c)" + name + "''%E1"; })},
        {"RFC 2231, a '*' in the name", FileNamesNaming([](const std::string& name) {
             return "filename*=" + name.substr(0, name.size() - 1) + "*" + name.back() + "''%E1";
         })},
        {"RFC 2231, a quoted name with a blank",
         FileNamesNaming([](const std::string& name) { return "filename*=\" " + name + "''%E1\""; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cdo::MimeDocument document;
        document.Load(c.message);
        ASSERT_EQ(document.NotRead(), "");
        const std::set<std::string> loaded = LoadedConverterModules();
        for (const char* module : kModules)
            EXPECT_TRUE(loaded.count(module)) << module;
    }
}

std::string Decoded(const std::string& text)
{
    char* decoded = g_mime_utils_header_decode_text(nullptr, text.c_str());
    std::string result = decoded ? decoded : "";
    g_free(decoded);
    return result;
}

TEST(CharsetConverterHold, HoldsOneConverterForEachCharsetGMimeOpens)
{
    Cdo::detail::EnsureGMime();
    const struct {
        const char* text;
        size_t held;
    } cases[] = {
        {"=?iso-8859-2?q?a?= x =?ISO-8859-2?b?YQ==?= x =?koi8-r?q?b?= x =?\"KOI8-R?q?b?=", 2},
        // Names iconv does not know: GMime's fallbacks (UTF-8, then Latin-1).
        {"=?x-no-such-charset?q?a?= x =?x-other?q?=E9?=", 2},
        {"a*=b c=?d =??q?a?=", 0},  // nothing GMime decodes
    };
    for (const auto& c : cases) {
        Cdo::CharsetConverterHold hold;
        hold.Learn();
        Decoded(c.text);
        EXPECT_EQ(hold.Held(), c.held) << c.text;
        hold.Release();
        EXPECT_EQ(hold.Held(), 0u);
        // Released, it learns no more.
        Decoded(c.text);
        EXPECT_EQ(hold.Held(), 0u);
    }
}

// Spellings glibc reads alike take one place: thousands of them leave room
// for the next.
TEST(CharsetConverterHold, PaddedSpellingsTakeOnePlace)
{
    Cdo::detail::EnsureGMime();
    Cdo::CharsetConverterHold hold;
    hold.Learn();
    std::string spellings;
    for (int pad = 0; pad < 2100; ++pad)
        spellings += " =?IBM037" + std::string(pad, ',') + "?q?a?= x =?EBCDIC-US" + std::string(pad, '/') + "?q?a?= x";
    Decoded(spellings);
    EXPECT_EQ(hold.Held(), 2u);
    Decoded("=?KOI8-R,,,?q?a?= x =?ISO-8859-5////?q?a?= x =?windows-1251?q?a?=");
    EXPECT_EQ(hold.Held(), 5u);
}

// A hold learns on its own thread only; the last to start learning there
// is told.
TEST(CharsetConverterHold, LearnsOnItsThreadTheLastStarted)
{
    Cdo::detail::EnsureGMime();
    Cdo::CharsetConverterHold outer;
    Cdo::CharsetConverterHold inner;
    outer.Learn();
    inner.Learn();
    std::thread([] { Decoded("=?koi8-r?q?a?="); }).join();
    EXPECT_EQ(inner.Held() + outer.Held(), 0u);
    Decoded("=?koi8-r?q?a?=");
    EXPECT_EQ(inner.Held(), 1u);
    inner.Release();
    Decoded("=?iso-8859-5?q?a?=");
    EXPECT_EQ(outer.Held(), 1u);
}

// A hold left learning by a thread that ended learns nothing on the threads
// started after it, some of which get that thread's id.
TEST(CharsetConverterHold, LearningEndsWithItsThread)
{
    Cdo::detail::EnsureGMime();
    Cdo::CharsetConverterHold hold;
    std::thread::id learnedOn;
    std::thread([&] {
        hold.Learn();
        learnedOn = std::this_thread::get_id();
    }).join();
    int sameId = 0;
    for (int i = 0; i < 40; ++i)
        std::thread([&] {
            sameId += std::this_thread::get_id() == learnedOn ? 1 : 0;
            Decoded("=?koi8-r?q?a?= =?iso-8859-5?q?a?=");
        }).join();
    EXPECT_GT(sameId, 0) << "no thread got the ended one's id: nothing was tried";
    EXPECT_EQ(hold.Held(), 0u);
}

// GMime's converter opens reach the holds only where libkvcom comes before
// GMime's library: they do here, and a program that has them the other way
// round says so on standard error.
TEST(CharsetConverterHold, AProgramWhereGMimeOpensPastTheHoldsSaysSo)
{
    Cdo::detail::EnsureGMime();
    EXPECT_TRUE(Cdo::CharsetConverterHold::SeesGMimeOpens());

    const std::string command = std::string(KV_GMIME_FIRST_PROGRAM) + " 2>&1";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string said;
    char buffer[512];
    while (const size_t n = fread(buffer, 1, sizeof buffer, program))
        said.append(buffer, n);
    const int status = pclose(program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << said;
    EXPECT_NE(said.find("Error: GMime opens its charset converters past libkvcom's wrapper"), std::string::npos)
        << said;
}

// Only what GMime decodes is held: names in a body or in a field GMime
// keeps as it came are never opened.
TEST(CharsetConverterHold, NamesInBodiesAreNotLookedUp)
{
    Cdo::MimeDocument document;
    document.Load("From: a@example.com\r\nSubject: =?koi8-r?q?a?=\r\nX-Other: =?IBM1047?q?a?=\r\n"
                  "Content-Type: text/plain\r\n\r\n=?ARMSCII-8?q?a?= filename*=ISO-8859-13''a\r\n");
    const std::set<std::string> loaded = LoadedConverterModules();
    EXPECT_TRUE(loaded.count("KOI8-R.so"));
    for (const char* module : {"IBM1047.so", "ARMSCII-8.so", "ISO8859-13.so"})
        EXPECT_FALSE(loaded.count(module)) << module;
}

}  // namespace
