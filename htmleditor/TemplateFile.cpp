/*
 * Reads a footer template into wide text, decoding it as CTextFileReader does, and refuses any
 * file the server would read short. The whole file is first loaded into bytes. A leading FE FF
 * mark means UTF-16 big-endian. Otherwise the reader's detection, run on a padded copy, chooses
 * UTF-16LE, UTF-8 with a mark, or single-byte text. InnerZero then scans from past any mark in the
 * chosen character width. A zero followed by a non-zero character raises an exception. Big-endian
 * text is decoded here with trailing zeros dropped; every other encoding is read again from the
 * path by CTextFileReader.
 */
#include "htmleditor/TemplateFile.h"

#include <vector>

#include "base/KvException.h"
#include "base/KvFileRead.h"
#include "base/StrFormat.h"
#include "platform/win32/WinError.h"
#include "rules/template/CTextFileReader.h"

namespace {

constexpr const char* kModule = "TemplateFile";

std::vector<BYTE> ReadBytes(const CStringA& path)
{
    KvFileRead file;
    if (!file.Open(path.GetString(), FILE_SHARE_READ | FILE_SHARE_WRITE))
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       StrFormat("Failed to open file \"%s\"", path), kModule, __LINE__);
    const DWORD size = file.GetSize();
    // An invalid size gives an empty buffer so the throw below can report it; a zero-length file
    // skips Read and returns an empty vector.
    std::vector<BYTE> bytes(size == INVALID_FILE_SIZE ? 0 : size);
    if (size == INVALID_FILE_SIZE || (size > 0 && !file.Read(bytes.data(), size)))
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       StrFormat("Failed to read file \"%s\". ", path), kModule, __LINE__);
    return bytes;
}

// The position of the first zero character that has other characters after
// it, in characters of `width` bytes from `start`; -1 when there is none.
int InnerZero(const std::vector<BYTE>& bytes, size_t start, size_t width)
{
    int firstZero = -1;
    // Example with width 1: "A\0B" finds its zero at 1, then B returns 1. "AB\0\0" only meets
    // zeros after position 2, so it returns -1.
    for (size_t at = start; at < bytes.size(); at += width) {
        // An odd last byte of UTF-16 text pairs with a zero.
        const bool zero = bytes[at] == 0 && (width == 1 || at + 1 >= bytes.size() || bytes[at + 1] == 0);
        if (zero && firstZero < 0)
            firstZero = static_cast<int>((at - start) / width);
        else if (!zero && firstZero >= 0)
            return firstZero;
    }
    return -1;
}

CStringW FromUtf16BigEndian(const std::vector<BYTE>& bytes)
{
    CStringW text;
    // Starts at 2 to skip the FE FF mark; an odd final byte has no partner and is dropped.
    for (size_t at = 2; at + 1 < bytes.size(); at += 2)
        text.AppendChar(static_cast<char16_t>((bytes[at] << 8) | bytes[at + 1]));
    return text;
}

}  // namespace

CStringW ReadTemplateText(const CStringA& path)
{
    const std::vector<BYTE> bytes = ReadBytes(path);
    const bool bigEndian = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    size_t start = 0;
    size_t width = 1;
    if (bigEndian) {
        start = 2;
        width = 2;
    } else {
        CTextFileReader kind;
        // As the reader sees it: with two zero bytes behind the content.
        std::vector<BYTE> padded(bytes);
        padded.resize(bytes.size() + 2, 0);
        if (kind.DetectEncoding(padded.data(), static_cast<DWORD>(padded.size()))) {
            start = kind.HasByteOrderMark() ? 2 : 0;
            width = 2;
        } else if (kind.IsUtf8()) {
            // Skips the three-byte UTF-8 mark; the width stays 1.
            start = 3;
        }
    }
    const int zero = InnerZero(bytes, start, width);
    // The position reported is in characters counted from after the mark, not in bytes.
    if (zero >= 0)
        throw Error::KvExceptionText(
            StrFormat("The file \"%s\" holds a zero character at character %d, with text after it. The server "
                      "reads a template only up to such a character, so the editor leaves the file as it is.",
                      path, zero),
            kModule, __LINE__);
    if (bigEndian) {
        CStringW text = FromUtf16BigEndian(bytes);
        // Zeros at the end are padding, as for the server's reading.
        while (!text.IsEmpty() && text.view().back() == 0)
            text.Truncate(text.GetLength() - 1);
        return text;
    }
    CStringW text;
    CTextFileReader().ReadText(path.GetString(), text);
    return text;
}
