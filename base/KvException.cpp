/*
 * Implements the exception family. The base keeps only the file name of the raise point and its
 * line. Each subclass builds its text through the virtual GetErrorText, which ShowExceptionBox
 * calls. KvExceptionMAPI reuses the code and message stored by KvExceptionCommon but formats them
 * through the MAPI name table.
 */
#include "base/KvException.h"

#include "base/KvErrorText.h"
#include "base/StrFormat.h"
#include "platform/win32/MessageBox.h"

namespace Error {

CStringA KvException::SourceFileName(const char* sourcePath)
{
    const CStringA path(sourcePath);
    // A backslash wins: only a path with none is split at '/', so "src\base/x.cpp" gives
    // "base/x.cpp".
    int cut = path.ReverseFind('\\');
    if (cut < 0)
        cut = path.ReverseFind('/');
    return cut < 0 ? path : path.Mid(cut + 1);
}

KvException::KvException(const char* sourcePath, int line) : m_sourceFile(SourceFileName(sourcePath)), m_line(line) {}

KvException::~KvException() = default;

int KvException::ShowExceptionBox(UINT style) const
{
    CStringA text = GetErrorText();
    text.Trim();
    // A text of only blanks counts as empty, so the box still says where the error was raised.
    if (text.IsEmpty())
        text = StrFormat("Unknown error occured\nFile: %s, Line: %d", m_sourceFile, m_line);
    return MessageBoxA(nullptr, text, "Error", style);
}

KvExceptionText::KvExceptionText(const CStringA& text, const char* sourcePath, int line)
    : KvException(sourcePath, line), m_text(text)
{
}

KvExceptionText::~KvExceptionText() = default;

CStringA KvExceptionText::GetErrorText() const { return m_text; }

KvExceptionCommon::KvExceptionCommon(int32_t code, const CStringA& message, const char* sourcePath, int line)
    : KvException(sourcePath, line), m_code(code), m_message(message)
{
}

KvExceptionCommon::~KvExceptionCommon() = default;

CStringA KvExceptionCommon::GetErrorText() const
{
    CStringA systemText = GetSystemErrorText(m_code);
    // Drops the system text's trailing line break before the code is placed after it.
    systemText.Trim();
    const uint32_t code = static_cast<uint32_t>(m_code);
    CStringA text = systemText.IsEmpty() ? StrFormat("(%#x) %s", code, m_message)
                                         : StrFormat("%s (%#x)\n\n%s", systemText, code, m_message);
    // Also removes the blank left when the message is empty: "(0x5) " becomes "(0x5)".
    text.Trim();
    return text;
}

KvExceptionMAPI::KvExceptionMAPI(int32_t code, const CStringA& message, const char* sourcePath, int line)
    : KvExceptionCommon(code, message, sourcePath, line)
{
}

KvExceptionMAPI::~KvExceptionMAPI() = default;

CStringA KvExceptionMAPI::GetErrorText() const
{
    const CStringA text = FormatMapiErrorText(GetCode());
    return GetMessage().IsEmpty() ? text : GetMessage() + " \n" + text;
}

}  // namespace Error
