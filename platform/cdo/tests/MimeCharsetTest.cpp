#include "platform/cdo/MimeCharset.h"

#include <gtest/gtest.h>

#include "platform/cdo/MimeDocument.h"
#include "platform/win32/CodePage.h"

namespace {

// A body written in a charset and the same text converted to its code page
// must give the same bytes, also for characters the charset cannot hold, or
// a footer is not found in the body it was added to.
TEST(MimeCharsetTest, EncodesWhatTheCharsetCannotHoldAsTheCodePageConversionDoes)
{
    struct Case {
        const char* charset;
        UINT codePage;
    };
    // GMime (and its charset names) is set up with the first document.
    Cdo::MimeDocument document;
    document.Load("Subject: x\r\n\r\nx\r\n");

    // Polish letters, an emoji (a surrogate pair), CJK and a lone surrogate.
    std::u16string text = u"Za\u017c\u00f3\u0142\u0107 \U0001F600 \u4e2d x";
    text.push_back(char16_t{0xD800});
    for (const Case& c : {Case{"iso-8859-2", 28592}, Case{"windows-1250", 1250}, Case{"koi8-r", 20866}}) {
        std::string bytes;
        ASSERT_TRUE(Cdo::EncodeCharset(text, c.charset, bytes)) << c.charset;
        EXPECT_EQ(bytes, Platform::ToNarrow(text, c.codePage)) << c.charset;
    }
}

}  // namespace
