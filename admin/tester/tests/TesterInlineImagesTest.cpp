// The tester's pictures: each local picture of a footer is copied into the
// test folder under a name unique in the run and its reference rewritten to
// that name in double quotes; everything else stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/tester/CTesterInlineImagesProcessor.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using AdminTest::CountedGuids;

// The template folder tpl holds the footer's pictures, a.png also exists outside it, and out plays
// the test folder. Second copies of one name get suffixes from the GUIDs that m_guids supplies.
class TesterInlineImagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Write("tpl/logo.gif", "logo");
        m_folder.Write("tpl/images/back.jpg", "back");
        m_folder.Write("tpl/pics/a.png", "a in the template folder");
        m_folder.Write("pics/a.png", "a");
        fs::create_directories(m_folder.Path("out"));
    }

    // A new container is a new run in which no name is taken yet.
    CRefCountPtr<CTesterInlineImagesContainer> NewRun() const
    {
        return CRefCountPtr<CTesterInlineImagesContainer>(new CTesterInlineImagesContainer());
    }
    // The footer path only serves as the base folder for relative references; footer.htm itself is
    // never written.
    CStringW Process(const std::u16string& html, const CRefCountPtr<CTesterInlineImagesContainer>& names) const
    {
        CTesterInlineImagesProcessor processor(KvFsPathW(CStringW(m_folder.Path("out").c_str())), names);
        return processor.Process(CStringW(html), KvFsPathW(CStringW(m_folder.Path("tpl/footer.htm").c_str())));
    }
    // The files of the test folder with their bytes, "NAME=bytes" in name order.
    std::string Copied() const
    {
        // std::map keeps the names sorted, so the expected strings list the files in name order.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(m_folder.Path("out"))) {
            std::ifstream in(entry.path());
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::string text;
        for (const auto& [name, bytes] : files)
            text += (text.empty() ? "" : " ") + name + "=" + bytes;
        return text;
    }
    std::u16string Abs(const std::string& name) const { return CStringW(m_folder.Path(name).c_str()).str(); }

    TestFolder m_folder;
    CountedGuids m_guids;
};

TEST_F(TesterInlineImagesTest, ReferencesOfOneFooter)
{
    // Within a run, the second picture with a given name gets this GUID before its extension.
    const std::u16string guid1 = u"{00000001-0000-0000-0000-000000000000}";
    const struct {
        const char* name;
        std::u16string html;
        std::u16string expected;
        std::string copied;
    } cases[] = {
        {"quoted image source", u"<p><img src=\"logo.gif\"></p>", u"<p><img src=\"LOGO.GIF\"></p>", "LOGO.GIF=logo"},
        {"a picture found in another letter case", u"<img alt=x src=\"Logo.GIF\">", u"<img alt=x src=\"LOGO.GIF\">",
         "LOGO.GIF=logo"},
        {"cell background in apostrophes, in a sub-folder", u"<td background='images/back.jpg'>x</td>",
         u"<td background=\"BACK.JPG\">x</td>", "BACK.JPG=back"},
        {"table background, upper-case tag and blanks around the equals sign",
         u"<TABLE\r\n BACKGROUND =\r\n \"images/back.jpg\">", u"<TABLE\r\n BACKGROUND =\"BACK.JPG\">", "BACK.JPG=back"},
        {"the same picture twice", u"<img src=\"logo.gif\"><img src='logo.gif'>",
         u"<img src=\"LOGO.GIF\"><img src=\"LOGO" + guid1 + u".GIF\">", "LOGO.GIF=logo LOGO" +
                                                                        CStringA(CStringW(guid1)).str() + ".GIF=logo"},
        {"a file URL", u"<img src=\"file://" + Abs("pics/a.png") + u"\">", u"<img src=\"A.PNG\">", "A.PNG=a"},
        {"a rooted path that is not there is looked up in the template's folder", u"<img src=\"\\pics\\a.png\">",
         u"<img src=\"A.PNG\">", "A.PNG=a in the template folder"},
        {"an unquoted value: the blank after it is consumed", u"<img src=logo.gif alt=\"Logo\">",
         u"<img src=\"LOGO.GIF\"alt=\"Logo\">", "LOGO.GIF=logo"},
        {"an unquoted value before the bracket runs to the next blank", u"<img src=logo.gif> <b>x</b>",
         u"<img src=logo.gif> <b>x</b>", ""},
        {"web pictures in any letter case", u"<img src=\"HTTP://corp.example/logo.gif\"><img src=\"https://x/y.gif\">",
         u"<img src=\"HTTP://corp.example/logo.gif\"><img src=\"https://x/y.gif\">", ""},
        {"values of one or two characters, and a missing file, then a picture",
         u"<img src=\"a\"><img src='ab'><img src=\"gone.gif\"><img src=\"logo.gif\">",
         u"<img src=\"a\"><img src='ab'><img src=\"gone.gif\"><img src=\"LOGO.GIF\">", "LOGO.GIF=logo"},
        {"no closing delimiter", u"<img src=\"logo.gif", u"<img src=\"logo.gif", ""},
    };
    // Each case starts with an empty out folder and a new run, so no names or files carry over
    // from earlier cases.
    for (const auto& c : cases) {
        fs::remove_all(m_folder.Path("out"));
        fs::create_directories(m_folder.Path("out"));
        EXPECT_EQ(Process(c.html, NewRun()), CStringW(c.expected)) << c.name;
        EXPECT_EQ(Copied(), c.copied) << c.name;
    }
}

// One container serves every footer of a run: a name the first footer took
// is not given to the second (names differing in case are one name).
TEST_F(TesterInlineImagesTest, FootersOfOneRunShareTheNames)
{
    // Both footers share one container, so the second cannot reuse LOGO.GIF. "LOGO.gif" clashes
    // with it in spite of the case and takes the GUID name.
    const CRefCountPtr<CTesterInlineImagesContainer> run = NewRun();
    EXPECT_EQ(Process(u"<img src=\"logo.gif\">", run), CStringW(u"<img src=\"LOGO.GIF\">"));
    EXPECT_EQ(Process(u"<img src=\"LOGO.gif\">", run),
              CStringW(u"<img src=\"LOGO{00000001-0000-0000-0000-000000000000}.GIF\">"));
    // The container holds both names, and a lower-case lookup still finds the one that was taken.
    EXPECT_TRUE(run->Contains(u"logo.gif"));
    EXPECT_EQ(run->size(), 2u);
    // A new container starts a new run, so the plain name is given again.
    EXPECT_EQ(Process(u"<img src=\"logo.gif\">", NewRun()), CStringW(u"<img src=\"LOGO.GIF\">")) << "a new run";
}

// A relative reference names the template's picture, even when the current
// folder holds a file of that name.
TEST_F(TesterInlineImagesTest, RelativeReferencesNeverComeFromTheCurrentFolder)
{
    m_folder.Write("cwd/logo.gif", "a stranger");
    // The current folder is moved to one holding a logo.gif of its own, to show that a relative
    // reference is still resolved from the template's folder.
    const fs::path previous = fs::current_path();
    fs::current_path(m_folder.Path("cwd"));
    const CStringW html = Process(u"<img src=\"logo.gif\">", NewRun());
    // The previous folder is restored right after Process and before any expectation, so a failing
    // check cannot leave the process in the temporary folder.
    fs::current_path(previous);
    EXPECT_EQ(html, CStringW(u"<img src=\"LOGO.GIF\">"));
    // Only the template's picture is copied; the file in the current folder is never read.
    EXPECT_EQ(Copied(), "LOGO.GIF=logo");
}

}  // namespace
