/*
 * Presents a mail message's content as an IStream: reads, writes and copies go to the message's
 * content operations at the stream's own 32-bit position. The stream keeps its size, position and
 * times in a STATSTG that Stat hands out whole. The size is read once at construction and
 * afterwards follows only this stream's Write, SetSize and SetContentBuffer, so content changed
 * through the message by other means is not seen. The message, and its IContentBuffer when it
 * offers one, each hold one reference until the last Release destroys the stream.
 */
#include "processor/CMailMsgStream.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/win32/Clock.h"

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ull;

// Turns Unix seconds and milliseconds into 100-nanosecond FILETIME ticks; e.g. 1 s and 500 ms give
// kEpochDifference + 10,000,000 + 5,000,000.
FILETIME Now()
{
    time_t seconds = 0;
    int milliseconds = 0;
    Platform::GetClock().NowWithMilliseconds(seconds, milliseconds);
    const uint64_t ticks =
        kEpochDifference + static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(milliseconds) * 10000ull;
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

}  // namespace

// The count starts at zero, so this AddRef gives the caller the one reference it must release.
CMailMsgStream* CMailMsgStream::Create(IMailMsgProperties* message)
{
    CMailMsgStream* stream = new (std::nothrow) CMailMsgStream(message);
    if (stream)
        stream->AddRef();
    return stream;
}

CMailMsgStream::CMailMsgStream(IMailMsgProperties* message) : m_message(message)
{
    if (!m_message)
        return;
    m_message->AddRef();
    // m_buffer stays null when the message has no content buffer; QueryInterface and both buffer
    // methods then refuse IContentBuffer.
    if (FAILED(m_message->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&m_buffer))))
        m_buffer = nullptr;
    DWORD size = 0;
    // A size that cannot be read counts as an empty content.
    if (m_message->GetContentSize(&size, nullptr) != S_OK)
        size = 0;
    // Only the low part is set; the high part keeps the zero from value-initialisation.
    m_statistics.cbSize.LowPart = size;
    m_statistics.ctime = Now();
    // The stream opens even when the size could not be read; that case counts as empty.
    m_open = true;
}

CMailMsgStream::~CMailMsgStream()
{
    if (m_buffer)
        m_buffer->Release();
    if (m_message)
        m_message->Release();
}

HRESULT CMailMsgStream::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    if (riid == IID_IContentBuffer && m_buffer) {
        *object = static_cast<IContentBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMailMsgStream::AddRef()
{
    return ++m_refCount;
}

// The decremented count is kept in a local so nothing is read from the object after delete.
ULONG CMailMsgStream::Release()
{
    const ULONG count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

HRESULT CMailMsgStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!m_message)
        return E_UNEXPECTED;
    if (!read)
        return STG_E_INVALIDPOINTER;
    *read = 0;
    // Returning S_OK with *read at 0 is how a reader sees the end of the content.
    if (count == 0 || Size() == 0 || m_position == Size())
        return S_OK;
    DWORD done = 0;
    // The request is passed on unclipped; ReadContent decides how much of it lies within the
    // content.
    const HRESULT hr = m_message->ReadContent(m_position, count, &done, static_cast<BYTE*>(buffer), nullptr);
    if (SUCCEEDED(hr)) {
        *read = done;
        m_position += done;
        m_statistics.atime = Now();
    }
    return hr;
}

HRESULT CMailMsgStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (!m_message)
        return E_UNEXPECTED;
    if (written)
        *written = 0;
    if (count == 0)
        return S_OK;
    DWORD done = 0;
    const HRESULT hr = m_message->WriteContent(m_position, count, &done, static_cast<const BYTE*>(buffer), nullptr);
    if (SUCCEEDED(hr)) {
        m_position += done;
        // Writing past the tracked end extends the size, e.g. writing 10 bytes at position 95 of
        // 100 makes it 105.
        if (m_position > Size())
            m_statistics.cbSize.LowPart = m_position;
        if (written)
            *written = done;
        m_statistics.mtime = Now();
    }
    return hr;
}

HRESULT CMailMsgStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    if (!m_message)
        return E_UNEXPECTED;
    // Negative moves and moves of 4 GiB or more have high bits set.
    if (move.HighPart != 0)
        return STG_E_WRITEFAULT;
    const uint64_t distance = move.LowPart;
    uint64_t target = m_position;
    switch (origin) {
    case STREAM_SEEK_SET:
        target = distance;
        break;
    case STREAM_SEEK_CUR:
        target = m_position + distance;
        break;
    case STREAM_SEEK_END:
        target = Size() + distance;
        break;
    // An unknown origin leaves the target at the current position, so the call succeeds without
    // moving.
    default:
        break;
    }
    // The end itself is a valid position: with size 100, STREAM_SEEK_END with move 0 gives 100,
    // while STREAM_SEEK_CUR with move 10 from 95 gives 105 and is refused.
    if (target > Size())
        return STG_E_WRITEFAULT;
    m_position = static_cast<DWORD>(target);
    if (newPosition)
        newPosition->QuadPart = m_position;
    return S_OK;
}

HRESULT CMailMsgStream::SetSize(ULARGE_INTEGER newSize)
{
    if (!m_message)
        return E_UNEXPECTED;
    // Only the low 32 bits of the new size reach the message.
    const HRESULT hr = m_message->SetContentSize(newSize.LowPart, nullptr);
    if (SUCCEEDED(hr)) {
        m_statistics.cbSize.LowPart = newSize.LowPart;
        if (m_position > newSize.LowPart)
            m_position = newSize.LowPart;
    }
    return hr;
}

HRESULT CMailMsgStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (!m_message)
        return E_UNEXPECTED;
    if (!target)
        return STG_E_INVALIDPOINTER;
    if (read)
        read->QuadPart = 0;
    if (written)
        written->QuadPart = 0;
    // Only the low part of count is used; e.g. size 100, position 40 and count 1000 copy 60 bytes.
    const DWORD amount = std::min<DWORD>(count.LowPart, Size() - m_position);
    if (amount == 0)
        return S_OK;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(amount);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    DWORD done = 0;
    HRESULT hr = m_message->ReadContent(m_position, amount, &done, buffer.data(), nullptr);
    if (FAILED(hr))
        return hr;
    ULONG copied = 0;
    hr = target->Write(buffer.data(), done, &copied);
    // The position moves by what was read even when the target's Write fails or takes fewer bytes;
    // the returned code is the target's.
    m_position += done;
    if (read)
        read->QuadPart = done;
    if (written)
        written->QuadPart = copied;
    return hr;
}

// The flags are ignored; the message's own Commit does the work.
HRESULT CMailMsgStream::Commit(DWORD)
{
    return m_message ? m_message->Commit(nullptr) : E_UNEXPECTED;
}

HRESULT CMailMsgStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CMailMsgStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CMailMsgStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CMailMsgStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    *statistics = m_statistics;
    return S_OK;
}

HRESULT CMailMsgStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

HRESULT CMailMsgStream::GetContentBuffer(SharedBytes* content)
{
    return m_buffer ? m_buffer->GetContentBuffer(content) : E_NOTIMPL;
}

HRESULT CMailMsgStream::SetContentBuffer(SharedBytes content)
{
    if (!m_buffer)
        return E_NOTIMPL;
    if (!content)
        return E_POINTER;
    const auto size = static_cast<DWORD>(content->size());
    const HRESULT hr = m_buffer->SetContentBuffer(std::move(content));
    if (SUCCEEDED(hr)) {
        // After replacing the whole content the size is the new buffer's and the position its end.
        m_statistics.cbSize.LowPart = size;
        m_position = size;
        m_statistics.mtime = Now();
    }
    return hr;
}
