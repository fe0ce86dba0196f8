/*
 * Reads text resources stored as UTF-16LE bytes, and tests whether a path names a regular file.
 */
#include "admin/preview/TextResources.h"

#include <sys/stat.h>

#include "base/KvFsPathT.h"
#include "libraries/kvui/KvResourceStore.h"
#include "platform/win32/FileSystem.h"

CStringW LoadTextResource(int id)
{
    const QByteArray bytes = KvResourceStore::Instance().Text(id);
    qsizetype start = 0;
    // The mark is only skipped when at least two bytes exist, so a lone FF byte gives no skip and
    // no whole unit.
    if (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        start = 2;
    // Integer division drops an odd last byte. For example, FF FE 61 00 62 leaves three bytes
    // after the mark, so it gives one unit.
    const qsizetype units = (bytes.size() - start) / 2;
    std::u16string text(static_cast<size_t>(units), u'\0');
    for (qsizetype i = 0; i < units; ++i) {
        const auto low = static_cast<unsigned char>(bytes[start + 2 * i]);
        const auto high = static_cast<unsigned char>(bytes[start + 2 * i + 1]);
        // Little-endian: the bytes 05 01 give 0x05 | 0x01 << 8 = 0x0105.
        text[static_cast<size_t>(i)] = static_cast<char16_t>(low | (high << 8));
    }
    return CStringW(std::move(text));
}

bool FileExists(const char* path, DWORD /*shareMode*/)
{
    KvFsPathA file(path ? path : "");
    file.RemoveTrailingSeparator();
    // A null or empty path is refused before any file-system call.
    if (file.IsEmpty())
        return false;
    // Opening succeeds on folders here, so the kind of entry is asked instead.
    struct stat info;
    return ::stat(Platform::ToOsPath(file.view()).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
