// The names a pickup file's claim and its set-aside copies take: within the
// limit on a name, never hidden (a hidden name is a claim, a held copy or a
// file being written, and is never delivered or given back), never cut
// inside a UTF-8 sequence.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/smtpsvc/PickupNames.h"

namespace {

using SmtpSvc::FitPickupName;
using SmtpSvc::SetAsideName;

// Names up to the limit, of bytes that are or are not UTF-8, shortened for
// a claim's tag and for every kind of set-aside name.
TEST(PickupNamesTest, ShortenedNamesStayVisibleWithinTheLimitAndWholeInTheirCharacters)
{
    const struct {
        const char* what;
        std::string stem;
    } cases[] = {
        {"ASCII", std::string(251, 'l')},
        {"continuation bytes only", std::string(251, '\x80')},
        {"continuation bytes after one letter", "a" + std::string(250, '\xbf')},
        {"226 continuation bytes, then ASCII", std::string(226, '\x80') + std::string(25, 'x')},
        {"two-byte UTF-8", [] {
             std::string text;
             while (text.size() < 250)
                 text += "\xc5\x9b";  // ś
             return text;
         }()},
        {"four-byte UTF-8", [] {
             std::string text;
             while (text.size() < 248)
                 text += "\xf0\x9f\x93\xa7";
             return text;
         }()},
    };
    for (const auto& c : cases) {
        for (const std::string& name : {c.stem + ".eml", c.stem}) {
            for (unsigned attempt : {0u, 1u, 99u, 100u}) {
                for (const char* suffix : {"", ".bad", ".refused", ".orphaned"}) {
                    SCOPED_TRACE(std::string(c.what) + ", attempt " + std::to_string(attempt) + suffix);
                    const std::string kept = SetAsideName(name, suffix, attempt);
                    EXPECT_LE(kept.size(), size_t(NAME_MAX));
                    ASSERT_FALSE(kept.empty());
                    EXPECT_NE(kept.front(), '.') << "a hidden name";
                    EXPECT_EQ(kept.front(), name.front());
                }
            }
            const std::string claim = FitPickupName(name, "", sizeof ".4194304.claimed");
            EXPECT_NE(claim.front(), '.') << c.what;
            EXPECT_EQ(claim.size() > 4 && claim.compare(claim.size() - 4, 4, ".eml") == 0,
                      name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0)
                << c.what;
        }
    }
    // A UTF-8 character at the cut is kept whole or left out whole.
    std::string polish;
    while (polish.size() < 250)
        polish += "\xc5\x9b";
    const std::string cut = FitPickupName(polish + ".eml", ".2", 4);
    const size_t digest = cut.find('.');
    ASSERT_NE(digest, std::string::npos);
    EXPECT_EQ(digest % 2, 0u) << "cut inside a character";
}

}  // namespace
