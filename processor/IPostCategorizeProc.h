// The processing library's one entry: the sink loads KvOrdzProc by file name,
// asks its export GetPostCategorizeProc for a processor object and hands it
// one message. Both modules compile this header; the slot order is the
// contract between them.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/smtpsvc/IMailTransportOnPostCategorize.h"
#include "sink/ServiceInterfaces.h"

struct KV_COM_API IPostCategorizeProc : IUnknown {
    // Processes one message on the caller's thread. 0: the sink may mark the
    // message as processed; anything else: it must not. Raises nothing.
    // `notify` and `context` are the event's, passed on as they came.
    virtual int ProcessMessage(IServicesContainer* services, IMailMsgProperties* message, IMailTransportNotify* notify,
                               void* context) = 0;

protected:
    ~IPostCategorizeProc() = default;
};
KV_DECLARE_IID(IPostCategorizeProc, "{D27C7432-9362-474B-8C0E-EC9269CAA57C}")

// The export's name and type: stores a new processor with one reference in
// `*processor` (nothing for a null pointer, null when none can be made) and
// returns S_OK.
inline constexpr char kGetPostCategorizeProcExport[] = "GetPostCategorizeProc";
using GetPostCategorizeProcFunc = HRESULT (*)(IPostCategorizeProc** processor);
