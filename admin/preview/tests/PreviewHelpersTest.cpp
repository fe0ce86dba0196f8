// The preview's helpers: the folder URL of the base element, text pages,
// the file test, and mail addresses from the directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "admin/preview/DirectoryMail.h"
#include "admin/preview/PreviewPages.h"
#include "admin/preview/TextResources.h"
#include "admin/preview/tests/support/AdminTestSupport.h"
#include "libraries/kvui/KvQtText.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using namespace AdminTest;

// Covers characters a URL must escape, Windows separators, a name in code page 1250 bytes and
// quotes. Unescaped, '#', '%' and '?' would start a fragment, an escape or a query in the base
// URL.
TEST(TemplateFolderUrlTest, FolderOfTheTemplateAsAnEncodedFileUrl)
{
    struct Case {
        const char* path;  // ANSI (code page 1250)
        const char* url;
    } cases[] = {
        {"/srv/footers/footer.htm", "file:///srv/footers/"},
        {"/srv/t #1/100%/a?b/footer.htm", "file:///srv/t%20%231/100%25/a%3Fb/"},
        {"\\srv\\footers\\footer.htm", "file:///srv/footers/"},
        {"/srv/\xA3\xF3" "d\x9F/f.htm", "file:///srv/%C5%81%C3%B3d%C5%BA/"},
        {"/srv/a\"onload=\"x/f.htm", "file:///srv/a%22onload=%22x/"},
        {"", ""},
    };
    // Each folder ends in '/', and quotes come out as %22, so the URL cannot end the base
    // element's attribute early; '=' stays as it is.
    for (const Case& c : cases)
        EXPECT_EQ(TemplateFolderUrl(c.path).toString(QUrl::FullyEncoded).toStdString(), c.url) << c.path;
}

TEST(PreviewPagesTest, FooterAndBaseElementGoIntoTheSamplePages)
{
    UseProgramResources();
    // A folder with a space and '#' shows that the encoded URL, not the raw path, goes into the
    // base element.
    const CStringW html = BuildHtmlPage(u"<b>Stopka</b>", "/srv/t #1/footer.htm");
    EXPECT_TRUE(html.view().starts_with(u"<html><head><base href=\"file:///srv/t%20%231/\" /></head>"))
        << CStringA(html).GetString();
    EXPECT_NE(html.Find(u"<br>\r\n<b>Stopka</b></body></html>"), -1);
    // No '{' is left, so every placeholder in the sample page was replaced.
    EXPECT_EQ(html.Find(u"{"), -1);
    // Without a folder there is no base element.
    EXPECT_TRUE(BuildHtmlPage(u"", "").view().starts_with(u"<html><head></head>"));

    // "{DISCLAIMER}" ends the text page, so the footer comes last, right after the sample's
    // closing lines.
    const CStringW text = BuildTextPage(u"Stopka\r\n");
    EXPECT_TRUE(text.view().starts_with(u"Cze\u015B\u0107 Marku,\r\n\r\n"));
    EXPECT_TRUE(text.view().ends_with(u"Anna\r\n\r\nStopka\r\n"));
}

// Pictures the server would attach are shown, even where the page's base
// element alone would miss them (another letter case).
TEST(PreviewPagesTest, FooterPicturesAreFoundAsTheServerFindsThem)
{
    // The expected output is built from the same folder URL, so the test holds wherever the data
    // lies.
    const QString folder = TemplateFolderUrl(Template("company.htm")).toString(QUrl::FullyEncoded);
    const CStringW footer = LinkFooterPictures(
        u"<img src=\"Logo.PNG\"><td background='images/back.png'><img src=\"http://corp.example/a.png\">"
        u"<img src=\"missing.png\"><table style=\"background-image: url(logo.png)\">",
        Template("company.htm"));
    // "Logo.PNG" links to the file as it lies on disk, "logo.png", and the single-quoted
    // background is rewritten with double quotes. The remote picture and the missing one stay
    // unchanged, and the CSS url() is rewritten too.
    EXPECT_EQ(QStringFromWide(footer), "<img src=\"" + folder + "logo.png\"><td background=\"" + folder +
                                           "images/back.png\"><img src=\"http://corp.example/a.png\">"
                                           "<img src=\"missing.png\"><table style=\"background-image: url(" +
                                           folder + "logo.png)\">");
}

TEST(LoadTextResourceTest, Utf16WithOrWithoutByteOrderMark)
{
    QTemporaryDir module;
    QDir().mkpath(module.filePath("txt"));
    // Writes resource files as txt/<id>.txt under a temporary module root.
    const auto put = [&module](int id, const QByteArray& bytes) {
        QFile file(module.filePath(QStringLiteral("txt/%1.txt").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Cases: the mark plus two units, the same units without the mark, an odd trailing byte, a
    // lone FF (no mark and no whole unit), an empty file, and 9006, which is never written.
    put(9001, QByteArray("\xFF\xFE" "a\0\x05\x01", 6));
    put(9002, QByteArray("a\0\x05\x01", 4));
    put(9003, QByteArray("\xFF\xFE" "a\0b", 5));
    put(9004, QByteArray("\xFF", 1));
    put(9005, QByteArray());
    UseProgramResources();
    KvResourceStore::Instance().SetModuleRoot(module.path());
    EXPECT_EQ(LoadTextResource(9001), CStringW(u"a\u0105"));
    EXPECT_EQ(LoadTextResource(9002), CStringW(u"a\u0105")) << "no byte-order mark";
    EXPECT_EQ(LoadTextResource(9003), CStringW(u"a")) << "an odd last byte is dropped";
    EXPECT_EQ(LoadTextResource(9004), CStringW());
    EXPECT_EQ(LoadTextResource(9005), CStringW());
    EXPECT_EQ(LoadTextResource(9006), CStringW()) << "missing";
    // What the module lacks comes from the program's own pages.
    EXPECT_TRUE(LoadTextResource(kPreviewTextPage).view().ends_with(u"{DISCLAIMER}"));
    // Cleared at the end so later tests read only the program's pages.
    KvResourceStore::Instance().SetModuleRoot(QString());
}

TEST(FileExistsTest, ExistingFilesOnly)
{
    TestFolder folder;
    const std::string file = folder.Write("footer.htm", "<p>x</p>");
    // A folder named like a template shows that only regular files count.
    std::filesystem::create_directories(folder.Path("folder.htm"));
    EXPECT_TRUE(FileExists(file.c_str(), FILE_SHARE_READ));
    // A trailing backslash after a file is dropped before the file is examined.
    EXPECT_TRUE(FileExists((file + "\\").c_str(), FILE_SHARE_READ)) << "one trailing separator is ignored";
    EXPECT_FALSE(FileExists(folder.Path("folder.htm").c_str(), FILE_SHARE_READ));
    // The folder is refused with a trailing separator too.
    EXPECT_FALSE(FileExists((folder.Path("folder.htm") + "/").c_str(), FILE_SHARE_READ));
    EXPECT_FALSE(FileExists(folder.Path("missing.htm").c_str(), FILE_SHARE_READ));
    EXPECT_FALSE(FileExists("", FILE_SHARE_READ));
}

TEST(DirectoryMailTest, MailOfAPickedObject)
{
    LdifTestDirectory directory;
    // Seeded so the test can show that no failing call touches `mail`.
    CStringA mail = "unchanged";
    EXPECT_TRUE(ReadObjectMail(kLukaszPath, mail));
    EXPECT_EQ(mail, "lukasz.wojcik@corp.example");
    mail = "unchanged";
    EXPECT_FALSE(ReadObjectMail(kEwaPath, mail)) << "no mail attribute";
    // An object absent from the directory and a string that is no ADsPath both fail at opening.
    EXPECT_FALSE(ReadObjectMail("LDAP://CN=Nobody,OU=Users,DC=corp,DC=example", mail));
    EXPECT_FALSE(ReadObjectMail("not a path", mail));
    EXPECT_EQ(mail, "unchanged");
}

// The login name of the test process, found by its account name or uid.
TEST(DirectoryMailTest, CurrentUserByLoginName)
{
    // The login as this process sees it, the same name GetCurrentUserMailAddress looks up.
    const std::string login = getpwuid(geteuid())->pw_name;
    TestFolder folder;
    // Builds a copy of the test directory with one more user carrying the given account line. The
    // file name includes the data's size, so the sAMAccountName and uid variants are written to
    // different files.
    const auto directory = [&](const std::string& accountLine) {
        std::ifstream in(kData + "/directory.ldif");
        std::string ldif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ldif += "\ndn: CN=Current User,OU=Users,DC=corp,DC=example\nobjectClass: top\nobjectClass: person\n"
                "objectClass: organizationalPerson\nobjectClass: user\ncn: Current User\nsn: User\n"
                "objectCategory: person\nmail: current.user@corp.example\n" +
                accountLine + "\n";
        return folder.Write("directory-" + std::to_string(ldif.size()) + ".ldif", ldif);
    };
    {
        LdifTestDirectory byAccount(directory("sAMAccountName: " + login));
        EXPECT_EQ(GetCurrentUserMailAddress(), "current.user@corp.example");
    }
    {
        LdifTestDirectory byUid(directory("uid: " + login));
        EXPECT_EQ(GetCurrentUserMailAddress(), "current.user@corp.example");
    }
    {
        // The default test directory has no entry for the test user, so the address is empty.
        LdifTestDirectory unknown;
        EXPECT_EQ(GetCurrentUserMailAddress(), "");
    }
    {
        // A missing directory file makes the search fail, and that failure also ends in an empty
        // address.
        LdifTestDirectory noDirectory(folder.Path("missing.ldif"));
        EXPECT_EQ(GetCurrentUserMailAddress(), "");
    }
}

}  // namespace
