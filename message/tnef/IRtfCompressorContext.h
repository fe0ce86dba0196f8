// What the compressed-RTF codec needs of the per-message context: the log
// and the message's MAPI initialiser. The processor's context implements it.
#pragma once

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

protected:
    ~IRtfCompressorContext() = default;
};
