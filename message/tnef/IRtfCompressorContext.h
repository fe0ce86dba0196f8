// What the compressed-RTF codec needs of the per-message context: the log,
// the message's MAPI initialiser and how much body text the message may hold.
// The processor's context implements it.
#pragma once

#include <cstddef>

#include "base/CRefCountPtr.h"
#include "message/tnef/MAPIInitializer.h"
#include "platform/com/ComPtr.h"
#include "sink/ServiceInterfaces.h"

class IRtfCompressorContext {
public:
    // A new reference to the log; may be null.
    virtual CComPtr<ILogFile> GetLogger() = 0;
    // The message's initialiser, made on the first call and kept.
    virtual CRefCountPtr<CMAPIInitializer> GetMapiInitializer() = 0;
    // The most bytes of text one body of the message may be widened to (the
    // RTF text decompressed, the HTML made of a plain-text body): what the
    // message's memory bound leaves for it.
    virtual size_t GetMaxBodyTextSize() = 0;

protected:
    ~IRtfCompressorContext() = default;
};
