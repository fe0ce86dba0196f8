/*
 * Tests CContentFilterCollection: its empty image, a byte-exact save and load round trip, Clone's
 * deep copy, and how Load stops on damaged or foreign records. Per the expected bytes, the
 * collection writes version 1, its enabled flag and a count. Each filter then follows as type id
 * 1101, its own version 1, the phrase, a search-in index and a remove flag.
 */
#include <gtest/gtest.h>

#include "base/KvMemoryArchive.h"
#include "rules/CContentFilterCollection.h"
#include "rules/tests/support/ArchiveBytes.h"

using namespace TestSupport;

namespace {

TEST(ContentFilter, NewCollectionIsEmptyDisabledAndSmall)
{
    CContentFilterCollection filters;
    EXPECT_FALSE(filters.IsEnabled());
    KvMemoryArchive archive;
    filters.Save(archive);
    // An empty, disabled collection is just three fields: version 1, false, and count 0.
    EXPECT_EQ(BytesOf(archive), ArchiveBytes().Int(1).Flag(false).Int(0).Bytes());
}

TEST(ContentFilter, RoundTrip)
{
    CRefCountPtr<CContentFilterCollection> filters(new CContentFilterCollection);
    filters->SetEnabled(true);
    // The expected bytes show that kSubject is saved as search-in index 0.
    filters->push_back(new CContentFilter("NO FOOTER", CContentFilter::kSubject, false));
    // A filter made by the factory for id 1101 carries these defaults, as the bytes show: an empty
    // phrase, search-in index 2 and the remove flag set.
    filters->push_back(CRefCountPtr<CContentFilter>(CreateContentFilter(1101)));
    KvMemoryArchive archive;
    filters->Save(archive);
    const auto expected = ArchiveBytes()
                              .Int(1)
                              .Flag(true)
                              .Int(2)
                              .Int(1101)
                              .Int(1)
                              .Str("NO FOOTER")
                              .Int(0)
                              .Flag(false)
                              .Int(1101)
                              .Int(1)
                              .Str("")
                              .Int(2)
                              .Flag(true)
                              .Bytes();
    EXPECT_EQ(BytesOf(archive), expected);

    // Save leaves the position at the end, so Rewind is needed before Load. IsAtEnd then shows
    // that Load read exactly what Save wrote.
    archive.Rewind();
    CContentFilterCollection loaded;
    loaded.Load(archive);
    EXPECT_TRUE(archive.IsAtEnd());
    EXPECT_TRUE(loaded.IsEnabled());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->GetPhrase(), "NO FOOTER");
    EXPECT_EQ(loaded[0]->GetSearchIn(), 0);
    EXPECT_FALSE(loaded[0]->IsRemovePhrase());
    EXPECT_EQ(loaded[1]->GetPhrase(), "");
    EXPECT_EQ(loaded[1]->GetSearchIn(), 2);
    EXPECT_TRUE(loaded[1]->IsRemovePhrase());
}

TEST(ContentFilter, DeepCopy)
{
    CContentFilterCollection filters;
    filters.SetEnabled(true);
    filters.push_back(new CContentFilter("a", 1, true));
    CRefCountPtr<CContentFilterCollection> copy = filters.Clone();
    ASSERT_EQ(copy->size(), 1u);
    EXPECT_TRUE(copy->IsEnabled());
    // Clone copies the enabled flag and builds new filter objects, so setting the copy's phrase
    // leaves the original at "a".
    EXPECT_NE((*copy)[0].Get(), filters[0].Get());
    (*copy)[0]->SetPhrase("b");
    EXPECT_EQ(filters[0]->GetPhrase(), "a");
    // 1100 is not a known filter type id, so the factory gives null.
    EXPECT_EQ(CreateContentFilter(1100), nullptr);
}

TEST(ContentFilter, DamagedOrForeignRecordsStopReading)
{
    struct Case {
        const char* what;
        ArchiveBytes bytes;
        size_t filters;
        bool enabled;
        bool failed;
    };
    // The expectations per case: a collection version other than 1 reads nothing and sets the
    // failed flag. Unknown type id 7 after one good filter keeps that filter and sets the failed
    // flag. A filter of version 2 still leaves one entry and sets the failed flag. A count of 1000
    // with no data behind it reads none and does not set the failed flag.
    const Case cases[] = {
        {"collection of another version", ArchiveBytes().Int(2).Flag(true).Int(0), 0, false, true},
        {"unknown type id", ArchiveBytes().Int(1).Flag(true).Int(2).Int(1101).Int(1).Str("x").Int(0).Flag(true).Int(7),
         1, true, true},
        {"filter of another version", ArchiveBytes().Int(1).Flag(true).Int(1).Int(1101).Int(2).Str("x"), 1, true, true},
        {"count beyond the data", ArchiveBytes().Int(1).Flag(true).Int(1000), 0, true, false},
    };
    for (const Case& c : cases) {
        KvMemoryArchive archive;
        FillArchive(archive, c.bytes.Bytes());
        CContentFilterCollection filters;
        filters.Load(archive);
        EXPECT_EQ(filters.size(), c.filters) << c.what;
        EXPECT_EQ(filters.IsEnabled(), c.enabled) << c.what;
        EXPECT_EQ(archive.IsFailed(), c.failed) << c.what;
    }
}

}  // namespace
