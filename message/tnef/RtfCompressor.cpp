/*
 * Runs the MAPI compressed-RTF stream wrapper over a CMemoryStream in both directions, each method
 * calling EnsureMapi first so MAPI is loaded through the context's initializer. Decompress gives
 * the compressed buffer to the memory stream, wraps it with no flags, and pulls the text out in
 * 1023-byte pieces under a size limit from the context. Compress wraps an empty memory stream for
 * writing, writes the whole text, commits, and returns the memory stream's buffer.
 */
#include "message/tnef/RtfCompressor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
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

// Initialize is tried only while the initializer reports itself uninitialised; E_FAIL is logged as
// a missing DLL, any other result in hex. A null initializer, or one still uninitialised
// afterwards, throws.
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

CStringA CRtfCompressor::Decompress(CRefCountPtr<KvMemoryBuffer> compressed, size_t heldText)
{
    EnsureMapi();
    const CComPtr<CComObject<CMemoryStream>> memory = NewMemoryStream();
    memory->SetData(std::move(compressed));

    CComPtr<IStream> rtf;
    HRESULT hr = WrapCompressedRTFStream(memory, 0, &rtf);
    if (FAILED(hr) || !rtf)
        KV_THROW(Error::KvExceptionMAPI, hr, "Failed to wrap compressed RTF stream.");
    // The wrapper keeps its own copy.
    memory->SetData(nullptr);

    const size_t most = m_context.GetMaxBodyTextSize();
    // The subtraction is clamped: with a maximum of 1000 and 1200 bytes already held, the limit is
    // 0 rather than a wrapped value.
    const size_t limit = most - std::min(heldText, most);
    std::string text;
    STATSTG statistics{};
    // The size the wrapper reports only sizes the reservation, capped at the limit; a failed Stat
    // just skips it.
    if (SUCCEEDED(rtf->Stat(&statistics, STATFLAG_NONAME)))
        text.reserve(static_cast<size_t>(std::min<uint64_t>(statistics.cbSize.QuadPart, limit)));
    char piece[kReadPiece + 1] = {};
    ULONG read = 0;
    while (SUCCEEDED(hr = rtf->Read(piece, kReadPiece, &read)) && read > 0) {
        // Bytes after the first zero of a piece are dropped: 1023 bytes read with a zero at offset
        // 10 keep 10.
        const size_t kept = strnlen(piece, kReadPiece);
        // text.size() never exceeds limit here, so limit - text.size() cannot wrap.
        if (kept > limit - text.size())
            throw Error::KvExceptionText(
                StrFormat("The RTF body decompresses to more than %llu bytes, the most this message may hold%s.",
                          static_cast<unsigned long long>(limit), heldText ? " beside its HTML body" : ""));
        text.append(piece, kept);
        // Clearing makes strnlen stop at the end of a shorter next read instead of running into
        // stale bytes.
        std::memset(piece, 0, sizeof(piece));
        read = 0;
    }
    // Other failed reads end the text quietly; this one would cut it short.
    if (hr == MAPI_E_CORRUPT_DATA)
        KV_THROW(Error::KvExceptionMAPI, hr, "The compressed RTF body goes on past the size its header declares.");
    return CStringA(std::move(text));
}

CRefCountPtr<KvMemoryBuffer> CRtfCompressor::Compress(const CStringA& text)
{
    EnsureMapi();
    const CComPtr<CComObject<CMemoryStream>> memory = NewMemoryStream();

    CComPtr<IStream> rtf;
    // MAPI_MODIFY opens the wrapper for writing; the compressed bytes land in memory's buffer.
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
