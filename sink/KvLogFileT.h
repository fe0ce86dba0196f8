// A line writer over one text file. Every entry point holds the writer's
// lock for its whole run and swallows every exception: logging never makes
// its caller fail. Each line is written whole, CR LF ended, and reaches the
// file before the call returns.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/CCriticalSectionObject.h"
#include "base/CRefCountedT.h"
#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/win32/CStringT.h"
#include "sink/IKvLogFile.h"
#include "sink/KvLogStream.h"

namespace Error {

namespace Detail {
struct NoLock {
    void lock() {}
    void unlock() {}
};
}  // namespace Detail

template <class ThreadModel>
class KvLogFileT : public IKvLogFile {
public:
    using Lock = std::conditional_t<std::is_same_v<ThreadModel, FreeThreadedModel>, CCriticalSectionObject,
                                    Detail::NoLock>;
    using Guard = std::lock_guard<Lock>;

    KvLogFileT() = default;
    KvLogFileT(const KvLogFileT&) = delete;
    KvLogFileT& operator=(const KvLogFileT&) = delete;
    ~KvLogFileT() override { m_stream.Close(); }

    void Info(const char* text) override
    {
        Guard guard(m_lock);
        try {
            WriteInfoLine(text);
        } catch (...) {
        }
    }
    void Error(const char* text) override
    {
        Guard guard(m_lock);
        try {
            WriteErrorLine(text);
        } catch (...) {
        }
    }

    // printf-style; the arguments are never read as formats themselves.
    template <class... Args>
    void InfoFormat(const char* format, const Args&... args)
    {
        Guard guard(m_lock);
        try {
            WriteInfoLine(StrFormat(format, args...));
        } catch (...) {
        }
    }
    template <class... Args>
    void ErrorFormat(const char* format, const Args&... args)
    {
        Guard guard(m_lock);
        try {
            WriteErrorLine(StrFormat(format, args...));
        } catch (...) {
        }
    }

    // One error line: the exception's text, the context when given, and
    // "module: <file>, line: <n>" when the exception knows its source.
    void LogException(const KvException& exception, const char* context)
    {
        try {
            CStringA suffix;
            const CStringA sourceFile = exception.GetSourceFile();
            if (!sourceFile.IsEmpty())
                suffix = StrFormat("module: %s, line: %d", sourceFile, exception.GetLine());
            if (context)
                ErrorFormat("%s %s %s", exception.GetErrorText(), context, suffix);
            else
                ErrorFormat("%s %s", exception.GetErrorText(), suffix);
        } catch (...) {
        }
    }

    // Opens GetFilePath directly; `truncate` empties it first. The header
    // goes into an empty file.
    bool Open(bool truncate) override
    {
        Guard guard(m_lock);
        try {
            if (m_stream.IsOpen())
                return true;
            m_errorWritten = false;
            m_lastError = 0;
            return OpenPath(GetFilePath(), truncate);
        } catch (...) {
            return false;
        }
    }

    void Close() override
    {
        Guard guard(m_lock);
        m_stream.Close();
    }

    bool IsOpen()
    {
        Guard guard(m_lock);
        return m_stream.IsOpen();
    }

    // Whether an error line was asked for since the last open.
    bool IsErrorWritten()
    {
        Guard guard(m_lock);
        return m_errorWritten;
    }
    // The Win32 code of the last failed open; 0 after a good one.
    DWORD GetLastOpenError()
    {
        Guard guard(m_lock);
        return m_lastError;
    }
    // How many writes failed so far (a full disk), and the Win32 code of the
    // last one.
    uint64_t GetWriteFailures(DWORD& lastError)
    {
        Guard guard(m_lock);
        lastError = m_lastWriteError;
        return m_writeFailures;
    }

    virtual CStringA GetFilePath() = 0;
    virtual CStringA GetHeader() = 0;
    virtual CStringA GetLinePrefix() { return CStringA(); }
    virtual CStringA GetInfoTag() { return CStringA("Info: "); }
    virtual CStringA GetErrorTag() { return CStringA("Error: "); }

protected:
    // Called with the lock held.
    virtual void WriteInfoLine(const char* text) { WriteLine(GetInfoTag(), text); }
    // A line the caller made whole (no CR or LF inside, CR LF at its end):
    // written as it is, in one write.
    void WriteWholeLine(std::string_view line)
    {
        Guard guard(m_lock);
        ReopenIfMoved();
        if (m_stream.IsOpen())
            Write(line);
    }
    // Called with the lock held before each line is written: a writer that
    // knows where its file belongs opens it there again when the open file
    // is no longer at its path.
    virtual void ReopenIfMoved() {}
    virtual void WriteErrorLine(const char* text)
    {
        m_errorWritten = true;
        WriteLine(GetErrorTag(), text);
    }

    // Opens `path` for appending (emptied first with `truncate`) and writes
    // the header when the file is empty. Called with the lock held.
    bool OpenPath(const CStringA& path, bool truncate)
    {
        if (!m_stream.Open(path, truncate)) {
            m_lastError = m_stream.LastError();
            return false;
        }
        m_lastError = 0;
        WriteHeaderIntoEmptyFile();
        return true;
    }

    // Opens `path` for appending in place of the file open now, which stays
    // open when `path` cannot be opened. Called with the lock held.
    bool OpenPathInstead(const CStringA& path)
    {
        if (!m_stream.OpenInstead(path))
            return false;
        WriteHeaderIntoEmptyFile();
        return true;
    }

    void WriteHeaderIntoEmptyFile()
    {
        if (m_stream.Size() == 0)
            Write(std::string(GetHeader().str()) + "\r\n");
    }

    // Writes through the stream, counting what fails. Called with the lock held.
    void Write(std::string_view bytes)
    {
        if (!m_stream.Write(bytes)) {
            ++m_writeFailures;
            m_lastWriteError = m_stream.LastError();
        }
    }

    Lock m_lock;
    bool m_errorWritten = false;
    KvLogStream m_stream;
    DWORD m_lastError = 0;
    uint64_t m_writeFailures = 0;
    DWORD m_lastWriteError = 0;

private:
    // Prefix, tag, the text without CR and LF, CR LF: one write.
    void WriteLine(const CStringA& tag, const char* text)
    {
        ReopenIfMoved();
        if (!m_stream.IsOpen())
            return;
        const char* const body = text ? text : "";
        std::string line = GetLinePrefix().str();
        line.reserve(line.size() + tag.str().size() + std::char_traits<char>::length(body) + 2);
        line += tag.str();
        for (const char* p = body; *p; ++p) {
            if (*p != '\r' && *p != '\n')
                line += *p;
        }
        line += "\r\n";
        Write(line);
    }
};

}  // namespace Error
