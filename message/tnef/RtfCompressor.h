// Turns PR_RTF_COMPRESSED bytes into RTF text and back through the
// compressed-RTF stream wrapper over an in-memory stream.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/IRtfCompressorContext.h"
#include "platform/win32/CStringT.h"

class CRtfCompressor {
public:
    // The context outlives the compressor, which serves one operation.
    explicit CRtfCompressor(IRtfCompressorContext& context) : m_context(context) {}
    virtual ~CRtfCompressor();

    // The RTF text. Damaged data that the wrapper refuses raises
    // Error::KvExceptionMAPI, and so does text that goes on past the size
    // its header declares; data that ends early gives the text so far.
    // Text longer than the context's GetMaxBodyTextSize, less `heldText` (the
    // body text the message holds already, its HTML body), raises
    // Error::KvExceptionText. Within each 1023-byte piece read, only the
    // bytes before a zero byte are kept. The compressed bytes are let go of
    // once the wrapper holds them (the caller may hand over its reference).
    CStringA Decompress(CRefCountPtr<KvMemoryBuffer> compressed, size_t heldText = 0);
    // The compressed bytes of the text.
    CRefCountPtr<KvMemoryBuffer> Compress(const CStringA& text);

    // Initialises MAPI for the message unless done already; raises
    // Error::KvExceptionText when that fails.
    void EnsureMapi();

private:
    IRtfCompressorContext& m_context;
};
