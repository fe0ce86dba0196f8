// The content of a mail message as an IStream, so the CDO message reads the
// message from it and writes its changes back into it. Size and position are
// 32-bit, as the content operations are; a seek beyond the end is refused.
// When the message hands its content over whole without a copy
// (IContentBuffer), so does the stream.
#pragma once

#include <atomic>

#include "platform/com/ContentBuffer.h"
#include "platform/com/Stream.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

class CMailMsgStream : public IStream, public IContentBuffer {
public:
    // A new stream with one reference for the caller (null when out of
    // memory). Without a message the stream stays closed and every content
    // operation answers E_UNEXPECTED.
    static CMailMsgStream* Create(IMailMsgProperties* message);

    bool IsOpen() const { return m_open; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT Clone(IStream** copy) override;

    // IContentBuffer: the message's; setting leaves the position at the end.
    HRESULT GetContentBuffer(SharedBytes* content) override;
    HRESULT SetContentBuffer(SharedBytes content) override;

    CMailMsgStream(const CMailMsgStream&) = delete;
    CMailMsgStream& operator=(const CMailMsgStream&) = delete;

protected:
    explicit CMailMsgStream(IMailMsgProperties* message);
    // Only Release destroys the stream.
    virtual ~CMailMsgStream();

private:
    DWORD Size() const { return m_statistics.cbSize.LowPart; }

    std::atomic<ULONG> m_refCount{0};
    bool m_open = false;
    IMailMsgProperties* m_message = nullptr;  // one reference held
    IContentBuffer* m_buffer = nullptr;       // the message's, when it offers it; one reference held
    DWORD m_position = 0;
    STATSTG m_statistics{};
};
