#include "platform/cdo/MimeLayout.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Found = std::tuple<size_t, size_t, size_t, bool>;  // break start, line start, line end, closing

// A delimiter line is a whole line of the boundary, not of one it begins, with
// blanks after it; it starts a line (or where the search starts), whatever
// ends the lines around it: CR LF, LF, nothing at the end. A bare CR ends no
// line. The closing line ends the search.
TEST(MimeLayoutTest, DelimiterLinesAreWholeLinesOfTheBoundary)
{
    std::string base64;
    for (int i = 0; i < 300; ++i)
        base64 += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3\r\n";
    const struct {
        std::string bytes;
        size_t from;
        size_t to;  // npos: to the end
        std::vector<Found> expected;
    } cases[] = {
        {"--b\r\nx\r\n--b--\r\n", 0, std::string::npos, {{0, 0, 5, false}, {6, 8, 15, true}}},
        {"--b\nx\n--b--", 0, std::string::npos, {{0, 0, 4, false}, {5, 6, 11, true}}},
        {"--bb\r\n--b-\r\n--b--x\r\n--b \t\r\n", 0, std::string::npos, {{18, 20, 27, false}}},
        {"a--b\r\n-- b\r\n---b\r\n--b", 0, std::string::npos, {{16, 18, 21, false}}},
        {"x\r--b\r\n--b\r\r\n", 0, std::string::npos, {{5, 7, 13, false}}},
        {"x--b\r\n", 1, std::string::npos, {{1, 1, 6, false}}},
        {"--b\r\n--b\r\n", 5, std::string::npos, {{5, 5, 10, false}}},
        {"x\r\n--b\r\n", 0, 5, {}},
        {"x\r\n--b\r\n", 0, 6, {{1, 3, 6, false}}},
        {"--b--\r\n--b\r\n", 0, std::string::npos, {{0, 0, 7, true}}},
        {"--b\r\n" + base64 + "--b--\r\n", 0, std::string::npos,
         {{0, 0, 5, false}, {5 + base64.size() - 2, 5 + base64.size(), 5 + base64.size() + 7, true}}},
        {"--b\r\nfont-family: a-b;\r\n<!-- -->\r\n--\r\n--b\r\n", 0, std::string::npos,
         {{0, 0, 5, false}, {36, 38, 43, false}}},
    };
    for (const auto& c : cases) {
        const size_t to = c.to == std::string::npos ? c.bytes.size() : c.to;
        std::vector<Found> found;
        for (const Cdo::DelimiterLine& d : Cdo::FindDelimiterLines(c.bytes, c.from, to, "b"))
            found.emplace_back(d.breakStart, d.lineStart, d.lineEnd, d.closing);
        EXPECT_EQ(found, c.expected) << c.bytes.substr(0, 60) << " from " << c.from << " to " << to;
    }
}

}  // namespace
