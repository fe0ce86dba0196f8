// An IStream over a KvMemoryBuffer: reads from its own read offset, writes
// at the buffer's position. The underlying stream of the compressed-RTF
// wrapper.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Stream.h"

class CMemoryStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
public:
    KV_COM_INTERFACES(IStream, Com::Alias<ISequentialStream, IStream>)

    CMemoryStream();
    virtual ~CMemoryStream();

    // Shares the buffer (the caller keeps its reference); read offset 0.
    void SetData(CRefCountPtr<KvMemoryBuffer> buffer);
    CRefCountPtr<KvMemoryBuffer> GetData() const { return m_buffer; }

    // The bytes at the read offset; 0 read at the end. S_OK.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    // At the buffer's position, overwriting or appending.
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    // STREAM_SEEK_SET moves the write position; other origins change
    // nothing. The read offset stays.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    // The size of the data; no name.
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    // Not supported.
    HRESULT Clone(IStream** copy) override;

private:
    CRefCountPtr<KvMemoryBuffer> m_buffer;
    DWORD m_readOffset = 0;
};
