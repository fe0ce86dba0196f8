/*
 * Keeps a whole stream in memory as one byte string with a single read/write position, shared by
 * the ADO-style calls (Open, LoadFromFile, SaveToFile, Close) and the IStream calls. LoadFromFile
 * and SaveToFile move the whole buffer to and from a file at once. Read, Write, Seek and CopyTo
 * work at m_position. Every method that touches the buffer or the position holds the object lock,
 * so concurrent COM callers see each step whole.
 */
#include "platform/cdo/CAdoStream.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/FileSystem.h"

namespace Cdo {

// All arguments are ignored. Opening only empties the buffer and rewinds, so a caller starts from
// an empty stream and fills it with Write or LoadFromFile.
HRESULT CAdoStream::Open(VARIANT, LONG, LONG, BSTR, BSTR)
{
    ObjectLock lock(this);
    m_bytes.clear();
    m_position = 0;
    return S_OK;
}

// Any open failure is reported as file-not-found, whatever its cause.
HRESULT CAdoStream::LoadFromFile(BSTR fileName)
{
    std::ifstream file(Platform::ToOsPath(std::u16string_view(fileName ? fileName : u"", SysStringLen(fileName))),
                       std::ios::binary | std::ios::ate);
    if (!file)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Read in one block of the size the file has: a buffer grown as it
    // fills would hold up to three times a message of tens of megabytes.
    const std::streamoff size = file.tellg();
    // tellg reports -1 when the size cannot be told, and that gives an empty first block. The rest
    // is then picked up by the append below.
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after tellg leaves fewer bytes than asked for. gcount trims the string to
    // what was really read, e.g. size 10 and 7 read gives 7.
    bytes.resize(static_cast<size_t>(file.gcount()));
    // A full read of exactly the told size leaves eof unset, so the append runs. It stops at once
    // if nothing follows.
    if (!file.bad() && !file.eof())  // what was added since
        bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad())
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    // The lock is taken only to swap the new bytes in. The file is read without it, so a slow read
    // does not block other calls on this object.
    ObjectLock lock(this);
    m_bytes = std::move(bytes);
    m_position = 0;
    return S_OK;
}

HRESULT CAdoStream::SaveToFile(BSTR fileName, LONG)
{
    // The lock is held across the whole write, so the bytes cannot change halfway. The options
    // argument is ignored, and an existing file is always truncated.
    ObjectLock lock(this);
    std::ofstream file(Platform::ToOsPath(std::u16string_view(fileName ? fileName : u"", SysStringLen(fileName))),
                       std::ios::binary | std::ios::trunc);
    if (!file)
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    file.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    return file.good() ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT CAdoStream::get_Size(LONG* size)
{
    if (!size)
        return E_POINTER;
    ObjectLock lock(this);
    *size = static_cast<LONG>(m_bytes.size());
    return S_OK;
}

HRESULT CAdoStream::Close()
{
    ObjectLock lock(this);
    // Close does the same as Open: the stream is emptied and can be written again.
    m_bytes.clear();
    m_position = 0;
    return S_OK;
}

HRESULT CAdoStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!buffer && count > 0)
        return STG_E_INVALIDPOINTER;
    ObjectLock lock(this);
    // A position at or past the end, which Seek and SetSize allow, reads zero bytes and still
    // returns S_OK. For example, size 10, position 8 and count 5 copies 2 bytes.
    const size_t n = m_position < m_bytes.size() ? std::min<size_t>(count, m_bytes.size() - m_position) : 0;
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read)
        *read = static_cast<ULONG>(n);
    return S_OK;
}

HRESULT CAdoStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (!buffer && count > 0)
        return STG_E_INVALIDPOINTER;
    ObjectLock lock(this);
    // Writing past the end grows the buffer, and std::string fills the gap with zero bytes. For
    // example, size 4, position 10 and count 3 resizes to 13, leaving bytes 4 to 9 zero.
    if (m_position + count > m_bytes.size())
        m_bytes.resize(m_position + count);
    if (count > 0)
        std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position += count;
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CAdoStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    ObjectLock lock(this);
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<LONGLONG>(m_position);
    else if (origin == STREAM_SEEK_END)
        base = static_cast<LONGLONG>(m_bytes.size());
    else if (origin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    const LONGLONG target = base + move.QuadPart;
    // Only negative targets are refused. A target past the end is kept, and the next Write fills
    // the gap.
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(target);
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(m_position);
    return S_OK;
}

HRESULT CAdoStream::SetSize(ULARGE_INTEGER newSize)
{
    ObjectLock lock(this);
    // The position is left as it was, so it may now lie past the end.
    m_bytes.resize(static_cast<size_t>(newSize.QuadPart));
    return S_OK;
}

HRESULT CAdoStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (!target)
        return STG_E_INVALIDPOINTER;
    ObjectLock lock(this);
    // Copies from the current position, at most count bytes and no more than remain.
    const size_t n = m_position < m_bytes.size()
                         ? static_cast<size_t>(std::min<ULONGLONG>(count.QuadPart, m_bytes.size() - m_position))
                         : 0;
    ULONG done = 0;
    // The target is called even when n is 0.
    const HRESULT hr = target->Write(m_bytes.data() + m_position, static_cast<ULONG>(n), &done);
    // The position advances by all n bytes even if the target took fewer. read reports n and
    // written reports what the target says it took.
    m_position += n;
    if (read)
        read->QuadPart = n;
    if (written)
        written->QuadPart = done;
    return hr;
}

// Nothing is buffered outside m_bytes, so there is nothing to commit.
HRESULT CAdoStream::Commit(DWORD) { return S_OK; }
HRESULT CAdoStream::Revert() { return E_NOTIMPL; }
HRESULT CAdoStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CAdoStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT CAdoStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    ObjectLock lock(this);
    *statistics = STATSTG{};
    statistics->type = STGTY_STREAM;
    statistics->cbSize.QuadPart = m_bytes.size();
    return S_OK;
}

HRESULT CAdoStream::Clone(IStream** copy)
{
    // The out pointer is set to null so a caller never reads a stale value after the failure.
    if (copy)
        *copy = nullptr;
    return E_NOTIMPL;
}

}  // namespace Cdo
