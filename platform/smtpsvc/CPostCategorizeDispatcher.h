// Fires the post-categorize event of one virtual server: every enabled
// binding of the event on that server's source, in the order of their
// "Priority" (lower first, ties in store order), gets the message. A sink is
// made from its binding's sink class (ProgID or CLSID); one that answers
// IEventIsCacheable with S_OK is kept for later messages.
//
// The bindings are read again only when the binding store changed.
//
// A sink's failure never stops the event: it is reported and the next sink
// runs. The outcome tells the caller whether the message may go on as the
// sinks left it.
//
// Several threads may fire at once: they share the kept sinks, whose own
// locks decide what runs one after another.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/IMailTransportOnPostCategorize.h"
#include "platform/fs/FileStamp.h"

namespace SmtpSvc {

class KV_COM_API CPostCategorizeDispatcher {
public:
    enum class Outcome {
        NoSinks,      // nothing is bound
        Processed,    // every sink answered S_OK
        Unprocessed,  // a sink left the message unprocessed (S_FALSE)
        Failed,       // a sink could not be made or failed, or the bindings could not be read
    };

    struct SinkCall {
        std::string bindingName;
        std::string sinkClass;
        HRESULT status;
        std::string error;  // what went wrong, for a failure
    };

    explicit CPostCategorizeDispatcher(int virtualServer);
    // Releases the kept sinks.
    ~CPostCategorizeDispatcher();
    CPostCategorizeDispatcher(const CPostCategorizeDispatcher&) = delete;
    CPostCategorizeDispatcher& operator=(const CPostCategorizeDispatcher&) = delete;

    // `calls`, when given, receives one entry per sink called or tried.
    Outcome Fire(IMailMsgProperties* message, std::vector<SinkCall>* calls = nullptr);

    // The sink classes of the enabled bindings, in calling order; false with
    // the reason when the binding store cannot be read.
    bool BoundSinkClasses(std::vector<std::string>& classes, std::string& error);

    // Lets every kept sink go; the next Fire makes them anew. Call before the
    // modules that hold them are unloaded.
    void ReleaseSinks();

private:
    struct Binding {
        std::string id;
        std::string name;
        std::string sinkClass;
        LONG priority;
    };

    // The enabled bindings in calling order; false with the reason when the
    // store cannot be read. A server without a source has none.
    bool ReadBindings(std::vector<Binding>& bindings, std::string& error);
    // The same, kept while the store is unchanged.
    bool CurrentBindings(std::vector<Binding>& bindings, std::string& error);
    HRESULT GetSink(const Binding& binding, CComPtr<IMailTransportOnPostCategorize>& sink, std::string& error);

    int m_virtualServer;
    CComPtr<IMailTransportNotify> m_notify;
    std::mutex m_bindingsLock;  // guards the three members below
    bool m_bindingsRead = false;
    Platform::FileStamp m_storeVersion;  // of the bindings kept
    std::vector<Binding> m_bindings;
    std::mutex m_cachedSinksLock;  // also held while a sink is made, so that each is made once
    std::map<std::string, CComPtr<IMailTransportOnPostCategorize>> m_cachedSinks;  // by binding id and class
};

}  // namespace SmtpSvc
