// The entries of a zip archive as minizip reads them back, for tests of what
// was packed. minizip opens no archive without entries: such an archive, or
// a file that is none, gives no entries.
#pragma once

#include <minizip/unzip.h>

#include <string>
#include <vector>

namespace TestSupport {

struct ZipEntry {
    std::string name;
    int method;
    unsigned long dosDate;
    std::string content;
};

inline std::vector<ZipEntry> ReadZip(const std::string& path)
{
    std::vector<ZipEntry> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip)
        return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        if (!content.empty())
            unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries.push_back({name, static_cast<int>(info.compression_method), info.dosDate, content});
    }
    unzClose(zip);
    return entries;
}

}  // namespace TestSupport
