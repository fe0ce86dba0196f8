// A message is parsed from the caller's buffer without a copy: the parts
// GMime made read their content from it, so it lives as long as they do and
// is freed with the last of them.
#include <gtest/gtest.h>

#include "platform/cdo/MimeDocument.h"
#include "platform/cdo/MimeDocumentHelpers.h"

namespace {

TEST(SharedBytesStreamTest, PartsReadTheSharedBufferWhileAnyOfThemLives)
{
    auto bytes = std::make_shared<const std::string>(
        "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "AAECAwQFBgcICQ==\r\n--b--\r\n");
    const std::weak_ptr<const std::string> watch = bytes;
    Cdo::MimeDocument document;
    document.Load(std::move(bytes));
    ASSERT_FALSE(watch.expired());

    // The document starts over from other bytes; the old parts keep theirs.
    const std::vector<GMimeObject*> attachments = document.Attachments();
    ASSERT_EQ(attachments.size(), 1u);
    g_object_ref(attachments[0]);
    document.Load(std::string("Subject: y\r\n\r\nnew\r\n"));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(Cdo::detail::DecodedContent(GMIME_PART(attachments[0])), std::string("\0\1\2\3\4\5\6\7\10\11", 10));
    g_object_unref(attachments[0]);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
