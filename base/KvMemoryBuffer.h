// A growable byte buffer with one read/write position: the holder of
// settings.dat images, cached directory records, TNEF streams and whole files.
#pragma once

#include "base/CRefCountedT.h"
#include "platform/win32/WinTypes.h"

class KvMemoryBuffer : public CRefCountedT<FreeThreadedModel> {
public:
    static constexpr DWORD GrowStep = 256;

    KvMemoryBuffer() = default;
    KvMemoryBuffer(const KvMemoryBuffer&) = delete;
    KvMemoryBuffer& operator=(const KvMemoryBuffer&) = delete;
    ~KvMemoryBuffer() override;

    // Writes at the position (overwriting or appending) and advances it.
    // When position + n reaches the capacity, the capacity grows by
    // max(GrowStep, n). False, nothing written, when the buffer would pass
    // 4 GiB or memory runs out.
    bool Write(const void* bytes, DWORD n);

    // Makes room for `capacity` bytes in all at once, so that writes up to
    // it do not move the data; false when memory runs out.
    bool Reserve(DWORD capacity);

    // Copies n bytes from the position and advances it; false, nothing
    // copied, when fewer remain or the buffer is marked failed.
    bool Read(void* destination, DWORD n);

    // Position back to the start; clears the failed mark.
    void Rewind();
    // Drops the content: capacity, size and position 0; clears the failed mark.
    void Free();

    // Replaces the content with the whole file, position at the start.
    // False, buffer empty, for a missing, empty or unreadable file or one
    // of 4 GiB or more.
    bool LoadFromFile(const char* path);
    // Writes bytes 0..size-1 to a new file (replacing an existing one).
    bool SaveToFile(const char* path) const;

    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    DWORD GetSize() const { return m_size; }
    DWORD GetCapacity() const { return m_capacity; }
    DWORD GetPosition() const { return m_position; }
    // Moves the position; a position past the size stops at the size.
    void SetPosition(DWORD position);

    // Bytes between the position and the size (0 once failed).
    DWORD GetRemaining() const { return m_failed ? 0 : m_size - m_position; }
    bool IsAtEnd() const { return GetRemaining() == 0; }

    // A reader that finds the data out of step marks the buffer failed:
    // every later read fails, so the objects read afterwards keep their
    // defaults instead of taking garbage.
    void SetFailed() { m_failed = true; }
    bool IsFailed() const { return m_failed; }

private:
    BYTE* m_data = nullptr;
    DWORD m_capacity = 0;
    DWORD m_size = 0;
    DWORD m_position = 0;
    bool m_failed = false;
};

// The output buffer of the TNEF rewriter and of rebuilt message data.
class KvMemoryBufferEx : public KvMemoryBuffer {
public:
    ~KvMemoryBufferEx() override;
};
