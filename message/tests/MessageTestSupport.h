// Test helpers: a log service that records its lines, and a stream over a
// mail message's content with the rules of the processor's content stream
// (no seek past the end; writes grow the content).
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Stream.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "sink/ServiceInterfaces.h"

namespace MessageTest {

// One recorded call: error is true for lines from WriteError and false for lines from WriteInfo.
struct LogLine {
    bool error;
    std::string text;
};

// Keeps every logged line in `lines` in the order of the calls; the level, retention, enable and
// rotation calls do nothing, and GetLevel always answers 1.
class RecordingLog : public CComObjectRootEx<CComMultiThreadModel>, public ILogFile {
public:
    KV_COM_INTERFACES(ILogFile)

    static CComPtr<RecordingLog> Create()
    {
        // CreateInstance leaves the object with no references; the returned CComPtr takes the
        // first, so the log lives as long as that pointer and its copies.
        CComObject<RecordingLog>* object = nullptr;
        CComObject<RecordingLog>::CreateInstance(&object);
        return CComPtr<RecordingLog>(object);
    }

    // The second argument is ignored, and the text is copied into a std::string, so the caller's
    // buffer need not outlive the call.
    HRESULT WriteInfo(const char* text, int) override
    {
        lines.push_back({false, text});
        return S_OK;
    }
    HRESULT WriteError(const char* text, int) override
    {
        lines.push_back({true, text});
        return S_OK;
    }
    void SetLevel(int) override {}
    int GetLevel() override { return 1; }
    void SetDaysToKeep(int) override {}
    void SetEnabled(bool) override {}
    void RotateIfNeeded() override {}

    std::vector<LogLine> lines;

protected:
    // Protected so that the object is only made through Create, as a CComObject.
    RecordingLog() = default;
};

// Keeps its own offset into the message content; Read and Write work at that offset and move it by
// the bytes the message reports as done.
class MailMsgStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
public:
    KV_COM_INTERFACES(IStream)

    static CComPtr<IStream> Create(IMailMsgProperties* message)
    {
        CComObject<MailMsgStream>* object = nullptr;
        CComObject<MailMsgStream>::CreateInstance(&object);
        // The CComPtr takes a reference, so the stream keeps the message alive.
        object->m_message = message;
        return CComPtr<IStream>(object);
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        DWORD done = 0;
        const HRESULT hr = m_message->ReadContent(m_position, count, &done, static_cast<BYTE*>(buffer));
        // The offset moves by `done` even when ReadContent fails.
        m_position += done;
        if (read)
            *read = done;
        return hr;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        DWORD done = 0;
        const HRESULT hr = m_message->WriteContent(m_position, count, &done, static_cast<const BYTE*>(buffer));
        m_position += done;
        if (written)
            *written = done;
        return hr;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        DWORD size = 0;
        m_message->GetContentSize(&size);
        // For example, with content of 100 bytes, STREAM_SEEK_END and a move of -10 give 90;
        // STREAM_SEEK_SET and any other origin count from 0.
        const LONGLONG base = origin == STREAM_SEEK_CUR ? m_position : origin == STREAM_SEEK_END ? size : 0;
        const LONGLONG target = base + move.QuadPart;
        // Unlike a plain IStream, a target past the content end is refused (SET 101 on 100 bytes
        // fails) and the offset stays where it was.
        if (target < 0 || target > size)
            return STG_E_WRITEFAULT;
        m_position = static_cast<DWORD>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        // Counted before the call, so calls that fail are counted too.
        ++setSizeCalls;
        return m_message->SetContentSize(static_cast<DWORD>(newSize.QuadPart));
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // The commit flags are ignored; the message's own Commit decides the result.
    HRESULT Commit(DWORD) override { return m_message->Commit(); }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    int setSizeCalls = 0;

protected:
    MailMsgStream() = default;

private:
    CComPtr<IMailMsgProperties> m_message;
    DWORD m_position = 0;
};

}  // namespace MessageTest
