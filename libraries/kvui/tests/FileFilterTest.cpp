// File-dialog filters from the resource strings' form into Qt's.
#include <gtest/gtest.h>

#include "libraries/kvui/KvFileFilter.h"

namespace {

TEST(FileFilterTest, ResourceFiltersBecomeQtFilters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HTML Files|*.htm;*.html|All Files|*.*||", "HTML Files (*.htm *.html);;All Files (*.*)"},
        {"Plain Text Files|*.txt|All Files|*.*||", "Plain Text Files (*.txt);;All Files (*.*)"},
        {"All Picture Files|*.jpg;*.png|GIF|*.gif|All Files|*.*||",
         "All Picture Files (*.jpg *.png);;GIF (*.gif);;All Files (*.*)"},
        // A name that carries its own patterns gets them once, in Qt's form.
        {"Pliki HTML (*.htm;*.html)|*.htm;*.html|Wszystkie pliki (*.*)|*.*||",
         "Pliki HTML (*.htm *.html);;Wszystkie pliki (*.*)"},
        {"Text|*.txt", "Text (*.txt)"},
        {"", ""},
    };
    for (const auto& [resource, qt] : cases)
        EXPECT_EQ(KvQtFileFilter(QString::fromLatin1(resource)), QString::fromLatin1(qt)) << resource;
}

}  // namespace
