/*
 * Wraps an IStream holding compressed RTF. Without MAPI_MODIFY, the wrapper reads everything from
 * the stream's current position into memory, checks it with a Decoder, and then hands out decoded
 * text on each Read. With MAPI_MODIFY, it keeps a reference to the target and collects the written
 * text in memory; Commit compresses that text and writes it at the start of the target. Seeking,
 * sizing, cloning and locking are not supported.
 */
#include "message/tnef/CompressedRtfStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "message/tnef/CompressedRtfCodec.h"
#include "platform/com/ObjectRoot.h"

namespace {

// The mode is fixed by m_target: when it is set, Read and Stat refuse; when it is null, Write
// refuses.
class CCompressedRtfStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
public:
    // Also answers for ISequentialStream through the same IStream interface.
    KV_COM_INTERFACES(IStream, Com::Alias<ISequentialStream, IStream>)

    virtual ~CCompressedRtfStream()
    {
        // Drops the reference taken in OpenForWriting.
        if (m_target)
            m_target->Release();
    }

    // Takes the compressed bytes; the text is decoded as it is read.
    HRESULT OpenForReading(std::vector<BYTE> compressed)
    {
        // Kept as a member because the decoder reads these bytes in place for as long as it is
        // used.
        m_compressed = std::move(compressed);
        // Every header failure (too short, bad size, unknown type, bad CRC) becomes
        // MAPI_E_CORRUPT_DATA.
        return m_decoder.Open(m_compressed.data(), m_compressed.size()) == CompressedRtf::Status::Ok
                   ? S_OK
                   : MAPI_E_CORRUPT_DATA;
    }
    void OpenForWriting(IStream* target)
    {
        m_target = target;
        m_target->AddRef();
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (m_target)
            return STG_E_ACCESSDENIED;
        if (count && !buffer)
            return STG_E_INVALIDPOINTER;
        // Fewer bytes than asked for come back only at the end of the text, so S_OK with 0 read
        // marks the end.
        const size_t n = m_decoder.Read(static_cast<BYTE*>(buffer), count);
        if (read)
            *read = static_cast<ULONG>(n);
        // Bytes decoded before the tokens passed the raw size are still counted in *read, even
        // though the call then fails.
        return m_decoder.Damage() == CompressedRtf::Status::Ok ? S_OK : MAPI_E_CORRUPT_DATA;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!m_target)
            return STG_E_ACCESSDENIED;
        if (count && !buffer)
            return STG_E_INVALIDPOINTER;
        try {
            // The whole text is held in memory until Commit; if it cannot grow, nothing is counted
            // as written.
            m_text.append(static_cast<const char*>(buffer), count);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (written)
            *written = count;
        return S_OK;
    }

    // Writes the compressed form of everything written so far.
    HRESULT Commit(DWORD) override
    {
        // Does nothing in read mode.
        if (!m_target)
            return S_OK;
        std::vector<BYTE> compressed;
        try {
            compressed = CompressedRtf::Compress(reinterpret_cast<const BYTE*>(m_text.data()), m_text.size());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // The text is not held beside its compressed copy in the target.
        std::string().swap(m_text);
        // Write takes a ULONG count, so a larger result cannot be passed in one call.
        if (compressed.size() > 0xFFFFFFFFu)
            return STG_E_MEDIUMFULL;
        LARGE_INTEGER start{};
        // Writes from offset 0 of the target, whatever its current position.
        HRESULT hr = m_target->Seek(start, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr))
            return hr;
        ULONG written = 0;
        hr = m_target->Write(compressed.data(), static_cast<ULONG>(compressed.size()), &written);
        if (FAILED(hr))
            return hr;
        return written == compressed.size() ? S_OK : STG_E_WRITEFAULT;
    }

    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // Read: the size is the most text the stream can give.
    HRESULT Stat(STATSTG* statistics, DWORD) override
    {
        if (!statistics)
            return STG_E_INVALIDPOINTER;
        if (m_target)
            return E_NOTIMPL;
        std::memset(statistics, 0, sizeof(*statistics));
        statistics->type = STGTY_STREAM;
        // An upper bound, not the exact length: for LZFu data with a raw size of 10000 but 100
        // bytes after the header, this gives 800.
        statistics->cbSize.QuadPart = m_decoder.MostText();
        return S_OK;
    }
    HRESULT Clone(IStream** copy) override
    {
        // Cleared before failing, so the caller never sees an old pointer.
        if (copy)
            *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    std::vector<BYTE> m_compressed;  // read mode
    CompressedRtf::Decoder m_decoder;
    std::string m_text;  // write mode
    IStream* m_target = nullptr;  // set in write mode
};

// Everything the underlying stream holds from its read position on, in one
// allocation where the stream tells its size.
HRESULT ReadAll(IStream* stream, std::vector<BYTE>& bytes)
{
    STATSTG statistics{};
    // Only a hint: the size is used when Stat succeeds and fits in 32 bits, and it counts the
    // whole stream, not just what lies past the read position.
    if (SUCCEEDED(stream->Stat(&statistics, STATFLAG_NONAME)) && statistics.cbSize.QuadPart <= 0xFFFFFFFFu)
        bytes.reserve(static_cast<size_t>(statistics.cbSize.QuadPart));
    BYTE chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            return S_OK;
        // The min keeps a Read that reports more than the chunk size from copying past the chunk.
        bytes.insert(bytes.end(), chunk, chunk + std::min<size_t>(read, sizeof(chunk)));
    }
}

}  // namespace

HRESULT WrapCompressedRTFStream(IStream* stream, ULONG flags, IStream** result)
{
    // Checked first, so that *result is null on every later failure.
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    if (!stream)
        return E_INVALIDARG;
    // MAPI_MODIFY is the only flag accepted.
    if (flags & ~MAPI_MODIFY)
        return MAPI_E_UNKNOWN_FLAGS;

    CComObject<CCompressedRtfStream>* wrapper = nullptr;
    HRESULT hr = CComObject<CCompressedRtfStream>::CreateInstance(&wrapper);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves no references; this one either goes to the caller through *result or
    // is dropped by the Release below, which frees the wrapper.
    wrapper->AddRef();

    if (flags & MAPI_MODIFY) {
        // Write mode reads nothing from the stream until Commit.
        wrapper->OpenForWriting(stream);
    } else {
        // Catches allocation failures from collecting the stream's bytes.
        try {
            std::vector<BYTE> compressed;
            hr = ReadAll(stream, compressed);
            if (SUCCEEDED(hr))
                hr = wrapper->OpenForReading(std::move(compressed));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            wrapper->Release();
            return hr;
        }
    }
    *result = wrapper;
    return S_OK;
}
