// The exception family of the system. Raise with KV_THROW so the source
// file and line of the raise point travel with the exception:
//
//   KV_THROW(Error::KvExceptionCommon, GetLastError(), StrFormat("Failed to open '%s'", path));
//
// Boundaries catch Error::KvException& and log or show GetErrorText().
#pragma once

#include "base/KvPublic.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

#define KV_THROW(ExceptionClass, ...) throw ExceptionClass(__VA_ARGS__, __FILE__, __LINE__)

namespace Error {

class KV_PUBLIC KvException {
public:
    // Keeps only the file-name part of the source path (null gives "").
    KvException(const char* sourcePath, int line);
    KvException(const KvException&) = default;
    KvException& operator=(const KvException&) = default;
    virtual ~KvException();

    virtual CStringA GetErrorText() const = 0;

    CStringA GetSourceFile() const { return m_sourceFile; }
    int GetLine() const { return m_line; }

    // Shows the text in a message box (caption "Error"); returns the box's
    // answer. The desktop programs pass MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST.
    int ShowExceptionBox(UINT style) const;
    int ShowExceptionMessage(UINT style) const { return ShowExceptionBox(style); }

    // The file-name part of a source path: after the last backslash, else
    // after the last slash, else the whole path.
    static CStringA SourceFileName(const char* sourcePath);

private:
    CStringA m_sourceFile;
    int m_line;
};

// A complete message, returned unchanged.
class KV_PUBLIC KvExceptionText : public KvException {
public:
    KvExceptionText(const CStringA& text, const char* sourcePath = nullptr, int line = 0);
    ~KvExceptionText() override;

    CStringA GetErrorText() const override;
    const CStringA& GetText() const { return m_text; }

private:
    CStringA m_text;
};

// A Win32 error code or an HRESULT with what the raising code says about it.
class KV_PUBLIC KvExceptionCommon : public KvException {
public:
    KvExceptionCommon(int32_t code, const CStringA& message, const char* sourcePath = nullptr, int line = 0);
    ~KvExceptionCommon() override;

    // "<system text> (0x..)\n\n<message>", or "(0x..) <message>" when the
    // system has no text for the code; trimmed.
    CStringA GetErrorText() const override;

    int32_t GetCode() const { return m_code; }
    const CStringA& GetMessage() const { return m_message; }

private:
    int32_t m_code;
    CStringA m_message;
};

// An HRESULT of the MAPI interfaces; its text names the MAPI error.
class KV_PUBLIC KvExceptionMAPI : public KvExceptionCommon {
public:
    KvExceptionMAPI(int32_t code, const CStringA& message, const char* sourcePath = nullptr, int line = 0);
    ~KvExceptionMAPI() override;

    // "<message> \n<name> (0x..)." or the name part alone; not trimmed.
    CStringA GetErrorText() const override;
};

}  // namespace Error
