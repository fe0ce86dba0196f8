/*
 * Owns one malloc'd block with a capacity, a size and a read/write position shared by writes and
 * reads. Write grows the block with realloc and raises the size only when it writes past it. Read
 * copies from the position up to the size. The failed mark makes GetRemaining return 0, so every
 * non-empty read fails until Rewind or Free clears it. LoadFromFile and SaveToFile move the whole
 * content at once.
 */
#include "base/KvMemoryBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/KvFileRead.h"
#include "base/KvFileWrite.h"
#include "platform/win32/WinError.h"

namespace {
// The largest size a DWORD position can reach.
constexpr uint64_t kMaxBytes = 0xFFFFFFFFu;
}

KvMemoryBuffer::~KvMemoryBuffer() { std::free(m_data); }

KvMemoryBufferEx::~KvMemoryBufferEx() = default;

bool KvMemoryBuffer::Write(const void* bytes, DWORD n)
{
    if (n == 0)
        return true;
    if (!bytes)
        return false;
    // Computed in 64 bits so that position + n cannot wrap.
    const uint64_t end = uint64_t(m_position) + n;
    if (end > kMaxBytes)
        return false;
    // Grows when the end reaches the capacity: capacity 256, position 250, n 10 gives end 260 and
    // a new capacity of 256 + max(256, 10) = 512; position <= capacity, so the grown block always
    // holds the end.
    if (end >= m_capacity) {
        const uint64_t capacity = std::min(uint64_t(m_capacity) + std::max(GrowStep, n), kMaxBytes);
        auto* data = static_cast<BYTE*>(std::realloc(m_data, static_cast<size_t>(capacity)));
        if (!data)
            return false;
        m_data = data;
        m_capacity = static_cast<DWORD>(capacity);
    }
    std::memcpy(m_data + m_position, bytes, n);
    m_position = static_cast<DWORD>(end);
    // Overwriting inside the content leaves the size as it was.
    m_size = std::max(m_size, m_position);
    return true;
}

bool KvMemoryBuffer::Reserve(DWORD capacity)
{
    if (capacity <= m_capacity)
        return true;
    auto* data = static_cast<BYTE*>(std::realloc(m_data, capacity));
    if (!data)
        return false;
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool KvMemoryBuffer::Read(void* destination, DWORD n)
{
    // When the buffer is marked failed, GetRemaining returns 0, so any read of n > 0 fails; a read
    // of 0 still succeeds.
    if (n > GetRemaining())
        return false;
    if (n) {
        std::memcpy(destination, m_data + m_position, n);
        m_position += n;
    }
    return true;
}

void KvMemoryBuffer::Rewind()
{
    m_position = 0;
    m_failed = false;
}

void KvMemoryBuffer::Free()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_size = m_position = 0;
    m_failed = false;
}

void KvMemoryBuffer::SetPosition(DWORD position) { m_position = std::min(position, m_size); }

bool KvMemoryBuffer::LoadFromFile(const char* path)
{
    // Emptied first, so a failed load leaves the buffer empty.
    Free();
    KvFileRead file(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file.IsOpen())
        return false;
    const DWORD size = file.GetSize();
    if (size == INVALID_FILE_SIZE || size == 0)
        return false;
    auto* data = static_cast<BYTE*>(std::malloc(size));
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!file.Read(data, size)) {
        std::free(data);
        return false;
    }
    m_data = data;
    m_capacity = m_size = size;
    return true;
}

bool KvMemoryBuffer::SaveToFile(const char* path) const
{
    KvFileWrite file(path, FILE_SHARE_READ, CREATE_ALWAYS);
    if (!file.IsOpen())
        return false;
    const bool written = file.Write(m_data, m_size);
    // Closes the file even after a failed write, and reports failure when either the write or the
    // close failed.
    return file.Close() && written;
}
