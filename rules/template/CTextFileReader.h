// Reads a whole template file as UTF-16, whatever encoding the tool that
// wrote it chose: UTF-16LE with or without byte-order mark, UTF-8 with its
// mark, or text in the ANSI code page. The encoding is told by the first
// bytes; files with other encodings come out as ANSI text.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CTextFileReader {
public:
    CTextFileReader() = default;
    ~CTextFileReader() = default;

    // Empties `out`, then fills it with the file's text up to its first zero
    // character. Failures raise Error::KvExceptionCommon (source "TextFile").
    void ReadText(const char* path, CStringW& out);

    // Sets the flags from the first bytes; true when the content is UTF-16.
    // `length` counts the two zero bytes ReadText puts behind the content.
    bool DetectEncoding(const BYTE* bytes, DWORD length);

    // What the last file read was.
    bool IsUtf16() const { return m_utf16; }
    bool IsUtf8() const { return m_utf8; }
    bool HasByteOrderMark() const { return m_byteOrderMark; }

private:
    bool m_byteOrderMark = false;
    bool m_utf16 = false;
    bool m_utf8 = false;
};
