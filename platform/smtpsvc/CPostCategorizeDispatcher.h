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
// Several threads may fire at once. A sink runs one message at a time (it
// holds its own lock for the whole call), so a kept sink is lent to one
// firing at a time and a firing that finds every kept sink of its binding
// busy makes another: as many sinks of a binding are kept as messages were
// ever processed at once, and the messages of different threads run side by
// side.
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
    // A kept sink of the binding that no firing holds, or a new one;
    // `keep` says whether it goes back to the kept ones after the call, and
    // `generation` which kept sinks it belongs to.
    HRESULT TakeSink(const std::string& key, const Binding& binding, CComPtr<IMailTransportOnPostCategorize>& sink,
                     bool& keep, unsigned& generation, std::string& error);
    // Hands a kept sink back for the next firing, unless the kept sinks were
    // let go meanwhile.
    void GiveBackSink(const std::string& key, unsigned generation, CComPtr<IMailTransportOnPostCategorize> sink);

    int m_virtualServer;
    CComPtr<IMailTransportNotify> m_notify;
    std::mutex m_bindingsLock;  // guards the three members below
    bool m_bindingsRead = false;
    Platform::FileStamp m_storeVersion;  // of the bindings kept
    std::vector<Binding> m_bindings;
    std::mutex m_cachedSinksLock;  // guards the two members below
    // The kept sinks no firing holds, by binding id and class.
    std::map<std::string, std::vector<CComPtr<IMailTransportOnPostCategorize>>> m_cachedSinks;
    unsigned m_sinksGeneration = 0;  // counts ReleaseSinks: a sink lent before is not taken back
};

}  // namespace SmtpSvc
