#include "base/UnitSearch.h"

#include <gtest/gtest.h>

#include <string>

// Texts longer than a block, with the unit looked for on either side of a
// block's edge, as a plain loop finds it.
TEST(UnitSearch, FindsAsAPlainLoopAcrossBlocks)
{
    static constexpr char16_t kStops[] = {u'<', u'\0'};
    const auto plain = [](std::u16string_view text, size_t from) {
        for (size_t i = from; i < text.size(); ++i) {
            if (text[i] == u'<' || text[i] == u'\0')
                return i;
        }
        return text.size();
    };
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
        for (size_t at = 0; at <= length; ++at) {
            for (const char16_t stop : {u'<', u'\0'}) {
                // Units that share a byte with "<" are not it.
                std::u16string text(length, u'\u3C3C');
                if (at < length)
                    text[at] = stop;
                for (size_t from : {size_t(0), at, at + 1, length + 1}) {
                    EXPECT_EQ(UnitSearch::FirstOf(text, from, kStops), plain(text, from))
                        << length << " " << at << " " << from;
                }
            }
        }
    }
    static constexpr char16_t kOne[] = {u'b'};
    EXPECT_EQ(UnitSearch::FirstOf(u"aaaaaaaaaaaaaaaaaaaaab", 0, kOne), 21u);
    EXPECT_EQ(UnitSearch::FirstOf(u"baaaaaaaaaaaaaaaaaaaab", 1, kOne), 21u);
    EXPECT_EQ(UnitSearch::FirstOf(u"aaaaaaaaaaaaaaaaaaaaaa", 0, kOne), 22u);
}
