// What the compressed-RTF codec needs of the per-message context: the log,
// the message's MAPI initialiser and how much RTF text the message may hold.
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
    // The most bytes of RTF text one body of the message may decompress to:
    // what the message's memory bound leaves for it.
    virtual size_t GetMaxRtfTextSize() = 0;

protected:
    ~IRtfCompressorContext() = default;
};
