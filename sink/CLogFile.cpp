/*
 * Supplies the text and the folder manager for the sink's log on top of KvLogFileManagedT. It
 * builds a header with the module's file version and an optional edition line, and a line prefix
 * of cached local time and thread id. It makes a manager for "txt" files in "Logs", created on
 * first need and scanned once. Texts written to the log are folded onto one line.
 */
#include "sink/CLogFile.h"

#include <ctime>

#include "base/KvErrorText.h"
#include "base/StrFormat.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Module.h"
#include "rules/CFileVersionInfo.h"

CLogFile::CLogFile() : KvLogFileManagedT("Logs", "txt") {}

CStringA CLogFile::GetHeader()
{
    // "#" followed by 72 dashes, 73 characters in all.
    const CStringA rule = "#" + CStringA('-', 72);
    const CStringA version = CFileVersionInfo(KV_THIS_MODULE).GetFileVersionText(4);
    CStringA header;
    header += rule + "\r\n";
    header += "#\r\n";
    header += "#" + CStringA(' ', 14) + "Karvelo Ordanza ver. " + version + "\r\n";
    header += "#\t\t\t\t" + GetServerEditionText() + "\r\n";
    header += "#\r\n";
    header += rule + "\r\n";
    return header;
}

CStringA CLogFile::GetLinePrefix()
{
    // The local time is made once a second per thread: the C library turns
    // it out under one lock for all threads, and a message writes a dozen lines.
    thread_local time_t madeFor = -1;
    thread_local char stamp[64];
    const time_t now = Platform::Time();
    if (now != madeFor) {
        const struct tm local = Platform::LocalTime(now);
        // strftime returns 0 when the text does not fit; the stamp is then left empty rather than
        // partly written.
        if (strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &local) == 0)
            stamp[0] = '\0';
        madeFor = now;
    }
    // %x prints the thread id in lowercase hex with no leading zeros.
    return StrFormat("%s %x ", stamp, GetCurrentThreadId());
}

Error::KvLogFileManager* CLogFile::NewManager(int keepCount)
{
    return new Error::KvLogFileManager(keepCount, kDefaultSizeLimit, "txt", "Logs");
}

void CLogFile::CreateManager()
{
    if (!m_manager) {
        // The count kept is the one set when the manager is made; a later SetDaysToKeep takes
        // effect only through a new manager.
        m_manager = NewManager(m_daysToKeep);
        // Scanned only here, once per manager made.
        m_manager->Scan();
    }
}

void CLogFile::DeleteOldFiles()
{
    Guard guard(m_lock);
    if (m_manager)
        m_manager->DeleteOldFiles();
}

CStringA CLogFile::GetServerEditionText()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\SmallBusinessServer", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return CStringA();
    char folder[1024] = {};
    // One byte is held back, so the zeroed buffer stays terminated even when the value fills it.
    DWORD size = sizeof folder - 1;
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExA(key, "SBSProgramDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    // A missing, non-string or empty value gives no edition line.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || folder[0] == '\0')
        return CStringA();
    const KvFsPathA console = KvFsPathA(folder).Combine("Administration").Combine("LaunchConsole.exe");
    return console.Exists() ? CStringA("Small Business Server Edition") : CStringA();
}

void CLogFile::WriteInfoLine(const char* text)
{
    // A null text is written as an empty line.
    KvLogFileManagedT::WriteInfoLine(Error::ToOneLine(text ? text : "").c_str());
}

void CLogFile::WriteErrorLine(const char* text)
{
    KvLogFileManagedT::WriteErrorLine(Error::ToOneLine(text ? text : "").c_str());
}
