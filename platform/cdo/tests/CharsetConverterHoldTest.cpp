#include <gtest/gtest.h>
#include <link.h>

#include <set>
#include <string>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/MimeDocument.h"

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

TEST(CharsetConverterHold, ModulesOfCharsetsTakingTurnsStayLoadedWhileTheDocumentIsOpen)
{
    // Each module would otherwise be unloaded once two others were
    // released after it, and loaded again for the next word in its charset.
    const char* charsets[] = {"iso-8859-2", "iso-8859-5", "iso-8859-7", "koi8-r", "windows-1250", "windows-1251"};
    std::string subject;
    for (int round = 0; round < 3; ++round)
        for (const char* charset : charsets)
            subject += std::string(" =?") + charset + "?q?a?=";
    Cdo::MimeDocument document;
    document.Load("From: a@example.com\r\nTo: b@example.com\r\nSubject:" + subject +
                  "\r\nContent-Type: text/plain\r\n\r\nBody\r\n");
    ASSERT_EQ(document.GetSubject(), u"aaaaaaaaaaaaaaaaaa");  // adjacent encoded words join
    const std::set<std::string> loaded = LoadedConverterModules();
    for (const char* module : {"ISO8859-2.so", "ISO8859-5.so", "ISO8859-7.so", "KOI8-R.so", "CP1250.so", "CP1251.so"})
        EXPECT_TRUE(loaded.count(module)) << module;
}

TEST(CharsetConverterHold, HoldsOneConverterForEachCharsetNamed)
{
    const struct {
        const char* bytes;
        size_t held;
    } cases[] = {
        {"Subject: =?iso-8859-2?q?a?= =?ISO-8859-2?b?YQ==?= =?koi8-r?q?b?=", 2},
        {"Subject: =?iso-8859-2*pl?q?a?=", 1},                                 // a language after the charset
        {"Content-Disposition: attachment; filename*=koi8-r''%C1", 1},         // RFC 2231
        {"Content-Disposition: attachment; filename*0*=\"iso-8859-7'el'%E1\"", 1},
        {"Subject: =?x-no-such-charset?q?a?= =?iso-8859-2 ?q?a?= =??q?a?=", 0},  // unknown, no name ended by '?'
        {"Subject: a*=b c=?d", 0},
    };
    for (const auto& c : cases) {
        Cdo::CharsetConverterHold hold;
        hold.Hold(c.bytes);
        EXPECT_EQ(hold.Held(), c.held) << c.bytes;
        hold.Release();
        EXPECT_EQ(hold.Held(), 0u);
    }
}

// A name iconv opens is held however it is padded, and spellings iconv
// reads alike take one place: thousands of them leave room for the next.
TEST(CharsetConverterHold, PaddedSpellingsAreHeldAndTakeOnePlace)
{
    Cdo::CharsetConverterHold hold;
    std::string spellings;
    for (int pad = 0; pad < 2100; ++pad)
        spellings += " =?IBM037" + std::string(pad, ',') + "?q?a?= =?EBCDIC-US" + std::string(pad, '/') + "?q?a?=";
    hold.Hold(spellings);
    EXPECT_EQ(hold.Held(), 2u);
    for (const char* name : {"KOI8-R", "ISO-8859-5", "windows-1251"})
        hold.Hold(std::string("Subject: =?") + name + std::string(70 - std::string(name).size(), ',') + "?q?a?=");
    EXPECT_EQ(hold.Held(), 5u);
    hold.Hold("Subject: =?ISO-8859-7////////////////////////////////////////////////////////////////?q?a?=");
    EXPECT_EQ(hold.Held(), 6u);
}

// Only the header fields GMime decodes are looked at: names in a body or
// in a field GMime keeps as it came are never looked up.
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
