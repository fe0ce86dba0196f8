#include "message/tnef/RtfCompressor.h"

#include <cstring>
#include <new>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/tnef/CompressedRtfStream.h"
#include "message/tnef/MemoryStream.h"

namespace {

constexpr ULONG kReadPiece = 1023;

CComPtr<CComObject<CMemoryStream>> NewMemoryStream()
{
    CComObject<CMemoryStream>* stream = nullptr;
    if (FAILED(CComObject<CMemoryStream>::CreateInstance(&stream)))
        throw std::bad_alloc();
    return CComPtr<CComObject<CMemoryStream>>(stream);
}

}  // namespace

CRtfCompressor::~CRtfCompressor() = default;

void CRtfCompressor::EnsureMapi()
{
    const CRefCountPtr<CMAPIInitializer> initializer = m_context.GetMapiInitializer();
    if (initializer && !initializer->IsInitialized()) {
        const HRESULT hr = initializer->Initialize();
        if (const CComPtr<ILogFile> log = m_context.GetLogger()) {
            if (hr == E_FAIL)
                log->WriteInfo("Attempt to load MAPI. Failed to load dll. MAPI32.dll may be missing.", 0);
            else
                log->WriteInfo(StrFormat("Attempt to load MAPI. Result: %x", static_cast<DWORD>(hr)), 1);
        }
    }
    if (!initializer || !initializer->IsInitialized())
        throw Error::KvExceptionText("Failed to load and initialize MAPI32.dll");
}

CStringA CRtfCompressor::Decompress(const CRefCountPtr<KvMemoryBuffer>& compressed)
{
    EnsureMapi();
    const CComPtr<CComObject<CMemoryStream>> memory = NewMemoryStream();
    memory->SetData(compressed);

    CComPtr<IStream> rtf;
    const HRESULT hr = WrapCompressedRTFStream(memory, 0, &rtf);
    if (FAILED(hr) || !rtf)
        KV_THROW(Error::KvExceptionMAPI, hr, "Failed to wrap compressed RTF stream.");

    CStringA text;
    char piece[kReadPiece + 1] = {};
    ULONG read = 0;
    while (SUCCEEDED(rtf->Read(piece, kReadPiece, &read)) && read > 0) {
        text.Append(piece, static_cast<int>(strnlen(piece, kReadPiece)));
        std::memset(piece, 0, sizeof(piece));
        read = 0;
    }
    return text;
}

CRefCountPtr<KvMemoryBuffer> CRtfCompressor::Compress(const CStringA& text)
{
    EnsureMapi();
    const CComPtr<CComObject<CMemoryStream>> memory = NewMemoryStream();

    CComPtr<IStream> rtf;
    HRESULT hr = WrapCompressedRTFStream(memory, MAPI_MODIFY, &rtf);
    if (FAILED(hr) || !rtf)
        KV_THROW(Error::KvExceptionMAPI, hr, "Failed to wrap uncompressed RTF stream.");

    // A failed write would leave a partial body that replaces the message's.
    ULONG written = 0;
    hr = rtf->Write(text.GetString(), static_cast<ULONG>(text.GetLength()), &written);
    if (SUCCEEDED(hr))
        hr = rtf->Commit(STGC_OVERWRITE);
    if (FAILED(hr))
        KV_THROW(Error::KvExceptionMAPI, hr, "Failed to write compressed RTF stream.");
    return memory->GetData();
}
