// The SMTP service's post-categorize transport event: the service hands each
// categorized message to every sink bound to the event, on any of its threads.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

// How an asynchronous sink tells the service it has finished. Sinks here
// complete every call before returning, so the service never waits on it.
struct KV_COM_API IMailTransportNotify : IUnknown {
    virtual HRESULT Notify(HRESULT status, void* context) = 0;

protected:
    ~IMailTransportNotify() = default;
};
KV_DECLARE_IID(IMailTransportNotify, "{07FC81B5-1AB2-485B-BA76-410330EC8609}")

struct KV_COM_API IMailTransportOnPostCategorize : IUnknown {
    // `notify` and `context` belong to the service and are passed on as they are.
    virtual HRESULT OnMessagePostCategorize(IMailMsgProperties* message, IMailTransportNotify* notify,
                                            void* context) = 0;

protected:
    ~IMailTransportOnPostCategorize() = default;
};
KV_DECLARE_IID(IMailTransportOnPostCategorize, "{76719653-05A6-11D2-9DFD-00C04FA322BA}")
