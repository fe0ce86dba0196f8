/*
 * Checks how the inline image processor rewrites picture references in HTML. Local files are
 * replaced with cid: references and listed as found, and unreadable ones are listed as missing and
 * left as written. Web, data and very short references are ignored. The fixture builds a folder
 * with two pictures under tpl, one picture outside it, and a folder and a pipe with picture names,
 * then seeds the random generator so content ids repeat. Process always resolves relative
 * references against tpl/, and Found and Missing copy out what the processor collected.
 */
#include "rules/template/CInlineImagesProcessor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/Random.h"
#include "platform/win32/WinError.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

class CInlineImagesProcessorTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::Srand(1);  // content ids 29, 4823, 18be, 6784 in turn
        m_logo = m_folder.Write("tpl/logo.gif", "GIF89a");
        m_images = m_folder.Write("tpl/images/Logo Big.GIF", "GIF89a");
        m_other = m_folder.Write("pictures/other.png", "png");
        // A directory and a pipe named like pictures; the processor must report them as missing
        // with an access error rather than attach them.
        std::filesystem::create_directories(m_folder.Root() / "tpl/folder.gif");
        ::mkfifo(m_folder.Path("tpl/pipe.gif").c_str(), 0600);
    }

    CStringW Process(const std::u16string& html)
    {
        // The base path ends in a separator, and relative references are resolved against it.
        return m_processor.Process(KvFsPathW(CStringW(m_folder.Path("tpl/").c_str())), CStringW(html));
    }
    std::vector<CInlineImagesProcessor::FoundImage> Found() const
    {
        std::vector<CInlineImagesProcessor::FoundImage> found;
        m_processor.GetFoundImages(found);
        return found;
    }
    std::vector<CMissingImage> Missing() const
    {
        std::vector<CMissingImage> missing;
        m_processor.GetMissingImages(missing);
        return missing;
    }
    static CStringW W(const std::string& s) { return CStringW(s.c_str()); }

    TestFolder m_folder;
    std::string m_logo, m_images, m_other;
    CInlineImagesProcessor m_processor;
};

TEST_F(CInlineImagesProcessorTest, RewritesEachLocalPictureWithItsOwnContentId)
{
    // Tag and attribute names ignore case, and quotes, tabs and blanks around "=" are accepted;
    // the rewritten value always uses double quotes with no blank after "=".
    const CStringW html = Process(u"<p><IMG alt=\"a\" SRC=\"logo.gif\"></p>\r\n<img\tsrc = 'logo.gif' >");
    EXPECT_EQ(html, CStringW(u"<p><IMG alt=\"a\" SRC=\"cid:logo29.gif\"></p>\r\n<img\tsrc =\"cid:logo4823.gif\" >"));
    const auto found = Found();
    ASSERT_EQ(found.size(), 2u);
    // The same file gets a new content id for each reference, and the id goes before the
    // extension.
    EXPECT_EQ(found[0], CInlineImagesProcessor::FoundImage(W(m_logo), u"logo29.gif"));
    EXPECT_EQ(found[1], CInlineImagesProcessor::FoundImage(W(m_logo), u"logo4823.gif"));
    EXPECT_TRUE(Missing().empty());
}

TEST_F(CInlineImagesProcessorTest, ResolvesFileAddressesSeparatorsAndLetterCase)
{
    // %65 is the URL escape of "e", so the address names other.png outside the template folder.
    const std::string url = "file://" + m_folder.Path("pictures/oth%65r.png");
    // A leading backslash still counts from the template folder, backslashes act as separators and
    // letter case is ignored; the content id name is lowercased and loses the blank ("logobig").
    const CStringW html = Process(u"<img src=\"" + W(url).str() + u"\"><img src=\"\\images\\LOGO big.gif\">");
    EXPECT_EQ(html, CStringW(u"<img src=\"cid:other29.png\"><img src=\"cid:logobig4823.gif\">"));
    const auto found = Found();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, W(m_other));
    EXPECT_EQ(found[1].first, W(m_images));  // the file's own name
}

TEST_F(CInlineImagesProcessorTest, LooksUpTheOwnLetterCaseFirst)
{
    // Two files now differ only in letter case. An exact match wins, and a reference matching
    // neither exactly takes the first in name order.
    const std::string upper = m_folder.Write("tpl/LOGO.gif", "other");
    Process(u"<img src=\"LOGO.gif\"><img src=\"logo.gif\"><img src=\"Logo.gif\">");
    const auto found = Found();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].first, W(upper));
    EXPECT_EQ(found[1].first, W(m_logo));
    EXPECT_EQ(found[2].first, W(upper));  // the first of the two in name order
}

TEST_F(CInlineImagesProcessorTest, RelativeReferencesIgnoreTheWorkingFolder)
{
    // A decoy with the same name in the working folder must not be picked.
    m_folder.Write("cwd/logo.gif", "elsewhere");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Root() / "cwd");
    Process(u"<img src=\"logo.gif\">");
    // Restored before any assertion can end the test early, so later tests keep their working
    // folder.
    std::filesystem::current_path(before);
    const auto found = Found();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, W(m_logo));
}

TEST_F(CInlineImagesProcessorTest, TableBackgroundsAndStylePictures)
{
    // The table and td background attributes and the second style are rewritten, while the first
    // style keeps its reference as written; the unquoted td value comes back quoted.
    const CStringW html = Process(
        u"<table background=\"logo.gif\" style=\"background-image: url(logo.gif)\"><td background=logo.gif >"
        u"<table style=\"background-image:url(logo.gif)\">");
    EXPECT_EQ(html, CStringW(u"<table background=\"cid:logo29.gif\" style=\"background-image: url(logo.gif)\">"
                             u"<td background=\"cid:logo4823.gif\">"
                             u"<table style=\"background-image:url(cid:logo18be.gif)\">"));
    EXPECT_EQ(Found().size(), 3u);
}

TEST_F(CInlineImagesProcessorTest, MissingPicturesAreReportedAndLeftAlone)
{
    // The quote after url( and the ">" after the unquoted value become part of the names looked
    // up, so neither file is found; the UNC path is reported with forward slashes.
    const std::u16string html =
        u"<img src=\"gone.gif\"><table style=\"background-image: url('logo.gif')\">"
        u"<img src=\\\\server\\share\\x.gif ><img src=folder.gif ><img src=\"pipe.gif\"><img src=logo.gif> <b>";
    // Nothing was found, so the HTML comes back unchanged.
    EXPECT_EQ(Process(html), CStringW(html));
    const auto missing = Missing();
    ASSERT_EQ(missing.size(), 6u);
    const std::u16string references[] = {u"gone.gif", u"'logo.gif", u"//server/share/x.gif",
                                         u"folder.gif", u"pipe.gif", u"logo.gif>"};
    // A folder or a pipe is reported as access denied, and a name that does not exist as file not
    // found.
    const DWORD errors[] = {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND,
                            ERROR_ACCESS_DENIED,  ERROR_ACCESS_DENIED,  ERROR_FILE_NOT_FOUND};
    for (size_t i = 0; i < missing.size(); ++i) {
        EXPECT_EQ(missing[i].reference, CStringW(references[i])) << i;
        EXPECT_EQ(missing[i].error, errors[i]) << i;
    }
    EXPECT_TRUE(Found().empty());
}

TEST_F(CInlineImagesProcessorTest, WebAndShortReferencesAreLeftAloneUnreported)
{
    // Scheme checks ignore case; web, cid:, data: and two-character references pass through and
    // are not reported.
    const std::u16string html =
        u"<img src=\"HTTP://example.com/a.gif\"><img src=\"https://example.com/b.gif\"><img src=\"ab\">"
        u"<img src=\"cid:x1.gif\"><img src=\"data:image/gif;base64,R0lG\"><img src=logo.gif>";
    EXPECT_EQ(Process(html), CStringW(html));
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(Found().empty());
}

TEST_F(CInlineImagesProcessorTest, UnquotedValueLosesTheBlankThatEndedIt)
{
    // The value is written quoted, and the rewritten value runs straight into the next attribute.
    EXPECT_EQ(Process(u"<img src=logo.gif alt=x>"), CStringW(u"<img src=\"cid:logo29.gif\"alt=x>"));
}

}  // namespace
