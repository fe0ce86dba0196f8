#include "processor/CachedRegexTraits.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {

using Standard = boost::cpp_regex_traits<wchar_t>;

// The classes an expression can name, one by one and combined.
std::vector<Standard::char_class_type> ClassMasks(const Standard& standard)
{
    std::vector<Standard::char_class_type> masks;
    for (const wchar_t* name : {L"alnum", L"alpha", L"blank", L"cntrl", L"digit", L"graph", L"lower", L"print",
                                L"punct", L"space", L"upper", L"xdigit", L"w", L"s", L"d", L"l", L"u", L"h", L"v",
                                L"unicode"}) {
        const std::wstring text(name);
        masks.push_back(standard.lookup_classname(text.data(), text.data() + text.size()));
    }
    masks.push_back(masks[1] | masks[4]);    // alpha or digit
    masks.push_back(masks[12] | masks[15]);  // \w or lower
    return masks;
}

// Every UTF-16 unit, every class: the cached answers are the standard ones,
// in the classic locale and in a Unicode one (where case folding and the
// classes go beyond ASCII).
TEST(CachedRegexTraitsTest, AnswersAsTheStandardTraitsForEveryUnit)
{
    std::vector<std::locale> locales{std::locale::classic()};
    try {
        locales.emplace_back("C.UTF-8");
    } catch (const std::runtime_error&) {
    }
    for (const std::locale& locale : locales) {
        SCOPED_TRACE(locale.name());
        Standard standard;
        standard.imbue(locale);
        CachedRegexTraits cached;
        cached.imbue(locale);
        const auto masks = ClassMasks(standard);
        size_t differences = 0;
        for (wchar_t c = 0; c <= 0xFFFF; ++c) {
            // Twice: once filling the entry, once reading it.
            for (int pass = 0; pass < 2; ++pass) {
                if (cached.translate_nocase(c) != standard.translate_nocase(c) ||
                    cached.translate(c, true) != standard.translate(c, true) || cached.translate(c, false) != c)
                    ADD_FAILURE() << "case of U+" << std::hex << static_cast<int>(c) << (++differences, "");
                for (const auto mask : masks) {
                    if (cached.isctype(c, mask) != standard.isctype(c, mask))
                        ADD_FAILURE() << "class " << std::hex << mask << " of U+" << static_cast<int>(c)
                                      << (++differences, "");
                }
                if (differences > 20)
                    FAIL();
            }
        }
    }
}

TEST(CachedRegexTraitsTest, UnitsBeyondTheTableAskTheStandardTraits)
{
    Standard standard;
    CachedRegexTraits cached;
    for (const wchar_t c : {wchar_t(0x10000), wchar_t(0x1F600), wchar_t(-1)}) {
        EXPECT_EQ(cached.translate_nocase(c), standard.translate_nocase(c));
        EXPECT_EQ(cached.isctype(c, ClassMasks(standard)[1]), standard.isctype(c, ClassMasks(standard)[1]));
    }
}

}  // namespace
