#include "message/tnef/CompressedRtfStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "message/tnef/CompressedRtfCodec.h"
#include "platform/com/ObjectRoot.h"

namespace {

class CCompressedRtfStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
public:
    KV_COM_INTERFACES(IStream, Com::Alias<ISequentialStream, IStream>)

    virtual ~CCompressedRtfStream()
    {
        if (m_target)
            m_target->Release();
    }

    void OpenForReading(std::string text) { m_text = std::move(text); }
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
        const size_t n = std::min<size_t>(count, m_text.size() - m_offset);
        if (n > 0) {
            if (!buffer)
                return STG_E_INVALIDPOINTER;
            std::memcpy(buffer, m_text.data() + m_offset, n);
            m_offset += n;
        }
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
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
        if (!m_target)
            return S_OK;
        std::vector<BYTE> compressed;
        try {
            compressed = CompressedRtf::Compress(reinterpret_cast<const BYTE*>(m_text.data()), m_text.size());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (compressed.size() > 0xFFFFFFFFu)
            return STG_E_MEDIUMFULL;
        LARGE_INTEGER start{};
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
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream** copy) override
    {
        if (copy)
            *copy = nullptr;
        return E_NOTIMPL;
    }

private:
    std::string m_text;
    size_t m_offset = 0;
    IStream* m_target = nullptr;  // set in write mode
};

// Everything the underlying stream holds from its read position on.
HRESULT ReadAll(IStream* stream, std::vector<BYTE>& bytes)
{
    BYTE chunk[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof(chunk), &read);
        if (FAILED(hr))
            return hr;
        if (read == 0)
            return S_OK;
        bytes.insert(bytes.end(), chunk, chunk + std::min<size_t>(read, sizeof(chunk)));
    }
}

}  // namespace

HRESULT WrapCompressedRTFStream(IStream* stream, ULONG flags, IStream** result)
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    if (!stream)
        return E_INVALIDARG;
    if (flags & ~MAPI_MODIFY)
        return MAPI_E_UNKNOWN_FLAGS;

    CComObject<CCompressedRtfStream>* wrapper = nullptr;
    HRESULT hr = CComObject<CCompressedRtfStream>::CreateInstance(&wrapper);
    if (FAILED(hr))
        return hr;
    wrapper->AddRef();

    if (flags & MAPI_MODIFY) {
        wrapper->OpenForWriting(stream);
    } else {
        try {
            std::vector<BYTE> compressed;
            hr = ReadAll(stream, compressed);
            std::string text;
            if (SUCCEEDED(hr) &&
                CompressedRtf::Decompress(compressed.data(), compressed.size(), text) != CompressedRtf::Status::Ok)
                hr = MAPI_E_CORRUPT_DATA;
            if (SUCCEEDED(hr))
                wrapper->OpenForReading(std::move(text));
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
