#include "rules/ArchiveFileName.h"

#include <string>

#include "platform/win32/FileSystem.h"

namespace {

// A file name holds at most this many bytes on the file system; the random
// number that makes a name unique takes up to five digits.
constexpr size_t kNameLimit = 255;
constexpr size_t kUniqueNumberDigits = 5;

size_t Utf8Length(const CStringA& ansi) { return Platform::ToOsPath(ansi.view()).size(); }

CStringA FitTitle(CStringA title)
{
    const size_t limit = kNameLimit - kUniqueNumberDigits - std::char_traits<char>::length(kArchiveFileExtension);
    size_t length = Utf8Length(title);
    while (length > limit && !title.IsEmpty()) {
        // Every ANSI byte is one character; drop whole characters only.
        length -= Utf8Length(title.Right(1));
        title.Truncate(title.GetLength() - 1);
    }
    return title;
}

}  // namespace

CStringA SanitizeFileName(CStringA name, char replacement)
{
    for (const char c : {'\\', '/', ':', '*', '?', '"', '<', '>', '|', '\t', '\r', '\n'})
        name.Replace(c, replacement);
    for (int i = 0; i < name.GetLength(); ++i) {
        if (static_cast<unsigned char>(name.GetAt(i)) < 32)
            name.SetAt(i, replacement);
    }
    return name;
}

CStringA ArchiveFileTitle(const CStringA& pattern, const CStringA& sender, const CStringA& subject,
                          const CStringA& recipients)
{
    CStringA title = pattern;
    title.Replace("[sender]", sender);
    title.Replace("[subject]", subject);
    title.Replace("[recipients]", recipients);
    return FitTitle(SanitizeFileName(title, '_'));
}
