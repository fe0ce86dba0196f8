/*
 * Maps a path's extension, compared without regard to case against a fixed table, to a media type,
 * and gives application/octet-stream when the path has no extension or an unlisted one.
 */
#include "platform/cdo/MediaTypes.h"

#include "platform/win32/CStringT.h"

namespace Cdo {

std::string MediaTypeOfFile(std::string_view path)
{
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"gif", "image/gif"},         {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},        {"png", "image/png"},         {"bmp", "image/bmp"},
        {"tif", "image/tiff"},        {"tiff", "image/tiff"},       {"ico", "image/x-icon"},
        {"svg", "image/svg+xml"},     {"webp", "image/webp"},       {"htm", "text/html"},
        {"html", "text/html"},        {"txt", "text/plain"},        {"css", "text/css"},
        {"pdf", "application/pdf"},   {"zip", "application/zip"},   {"xml", "text/xml"},
        {"eml", "message/rfc822"},
    };
    // A dot before the last slash or backslash belongs to a directory name, so "a.d/file" has no
    // extension. A trailing dot, as in "file.", gives an empty extension, which matches nothing.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& [name, type] : kTypes)
        if (Platform::CompareNoCase<char>(extension, name) == 0)
            return std::string(type);
    return "application/octet-stream";
}

}  // namespace Cdo
