/*
 * Serves an IStream over a KvMemoryBuffer. Reads copy from a private read offset, while writes and
 * seeks go to the buffer itself. The remaining stream methods succeed without doing anything, and
 * Clone is not supported.
 */
#include "message/tnef/MemoryStream.h"

#include <algorithm>
#include <cstring>

CMemoryStream::CMemoryStream() : m_buffer(new KvMemoryBuffer()) {}

CMemoryStream::~CMemoryStream() = default;

void CMemoryStream::SetData(CRefCountPtr<KvMemoryBuffer> buffer)
{
    // A null buffer is replaced by an empty one, so m_buffer is never null, and reading starts
    // again at offset 0.
    m_buffer = buffer ? std::move(buffer) : CRefCountPtr<KvMemoryBuffer>(new KvMemoryBuffer());
    m_readOffset = 0;
}

HRESULT CMemoryStream::Read(void* buffer, ULONG count, ULONG* read)
{
    const DWORD size = m_buffer->GetSize();
    // An offset at or past the end counts as nothing available, which keeps the unsigned
    // subtraction from wrapping.
    const DWORD available = m_readOffset < size ? size - m_readOffset : 0;
    const DWORD n = std::min<DWORD>(count, available);
    // With 10 bytes, offset 8 and count 5, two bytes are copied. A read that copies nothing
    // returns S_OK even when the buffer pointer is null.
    if (n > 0) {
        if (!buffer)
            return STG_E_INVALIDPOINTER;
        std::memcpy(buffer, m_buffer->GetData() + m_readOffset, n);
        m_readOffset += n;
    }
    if (read)
        *read = n;
    return S_OK;
}

HRESULT CMemoryStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    if (count && !buffer)
        return STG_E_INVALIDPOINTER;
    // A failed buffer write is reported as STG_E_MEDIUMFULL, with *written left at 0.
    if (!m_buffer->Write(buffer, count))
        return STG_E_MEDIUMFULL;
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    // Only STREAM_SEEK_SET moves the position, and only to the low 32 bits of move. Other origins
    // just report the current position, and no seek changes the read offset.
    if (origin == STREAM_SEEK_SET)
        m_buffer->SetPosition(move.LowPart);
    if (newPosition)
        newPosition->QuadPart = m_buffer->GetPosition();
    return S_OK;
}

HRESULT CMemoryStream::SetSize(ULARGE_INTEGER) { return S_OK; }

HRESULT CMemoryStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return S_OK; }

HRESULT CMemoryStream::Commit(DWORD) { return S_OK; }

HRESULT CMemoryStream::Revert() { return S_OK; }

HRESULT CMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return S_OK; }

HRESULT CMemoryStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    std::memset(statistics, 0, sizeof(*statistics));
    statistics->type = STGTY_STREAM;
    // Only the type and size are filled in; every other field stays zero from the memset.
    statistics->cbSize.QuadPart = m_buffer->GetSize();
    return S_OK;
}

HRESULT CMemoryStream::Clone(IStream** copy)
{
    if (copy)
        *copy = nullptr;
    return E_NOTIMPL;
}
