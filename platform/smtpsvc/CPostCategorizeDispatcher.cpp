/*
 * Implements the dispatcher. Fire gets the bindings from CurrentBindings, which reads them again
 * through ReadBindings only when the store's version stamp has changed. For each binding in order,
 * Fire takes a sink from TakeSink, calls it, and returns it through GiveBackSink when it may be
 * kept. Two locks split the state: one guards the binding list and its stamp, the other guards the
 * kept sinks and a generation counter. ReleaseSinks raises that counter so that sinks lent out
 * before it are dropped when they come back. Store errors and sink failures are turned into texts
 * by DescribeFailure.
 */
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/com/ComError.h"
#include "platform/com/Variant.h"
#include "platform/smtpsvc/CEventManager.h"
#include "platform/smtpsvc/IEventIsCacheable.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/smtpsvc/SeoStore.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Guid.h"

namespace SmtpSvc {
namespace {

// The service never waits on a sink, so there is nothing to be told.
class CMailTransportNotify : public CComObjectRootEx<CComMultiThreadModel>, public IMailTransportNotify {
public:
    KV_COM_INTERFACES(IMailTransportNotify)
    HRESULT Notify(HRESULT, void*) override { return S_OK; }
};

// The text of a failed call: the error object's description, else the
// system's text of the code.
std::string DescribeFailure(HRESULT hr, const char* what)
{
    // GetErrorInfo hands over the thread's error object, which is released once its description
    // has been read. S_FALSE means there is no error object, and the system text is used instead.
    IErrorInfo* info = nullptr;
    std::string description;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        CComBSTR text;
        if (SUCCEEDED(info->GetDescription(&text)))
            description = FromBstr(text);
        info->Release();
    }
    if (description.empty())
        description = Platform::GetSystemMessageLine(static_cast<DWORD>(hr));
    // Trailing line breaks from either source are stripped, so the result stays on one line in the
    // form "what: description (0x" followed by the code in eight hex digits ")".
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r'))
        description.pop_back();
    return Platform::FormatString<char>("%s: %s (0x%08X)", what, description.c_str(), static_cast<unsigned>(hr));
}

// Reads the binding's "Priority" source property as a number, falling back to
// kDefaultBindingPriority when the bag, the property or a usable type is missing. A string counts
// only when it is entirely a decimal number: "10" gives 10, while "10x" or "" gives the default.
LONG PriorityOf(IEventBinding* binding)
{
    CComPtr<IEventPropertyBag> properties;
    if (FAILED(binding->get_SourceProperties(&properties)) || !properties)
        return kDefaultBindingPriority;
    CComVariant name(u"Priority");
    CComVariant value;
    if (properties->Item(&name, &value) != S_OK)
        return kDefaultBindingPriority;
    switch (value.vt) {
    case VT_I4:
    case VT_UI4:
        return value.lVal;
    case VT_I2:
        return value.iVal;
    case VT_BSTR: {
        const std::string text = FromBstr(value.bstrVal);
        char* end = nullptr;
        const long number = std::strtol(text.c_str(), &end, 10);
        return !text.empty() && *end == '\0' ? static_cast<LONG>(number) : kDefaultBindingPriority;
    }
    default:
        return kDefaultBindingPriority;
    }
}

}  // namespace

CPostCategorizeDispatcher::CPostCategorizeDispatcher(int virtualServer) : m_virtualServer(virtualServer)
{
    // If the notify object cannot be made, `m_notify` stays null and every sink is called with a
    // null notify.
    CComObject<CMailTransportNotify>* notify = nullptr;
    if (SUCCEEDED(CComObject<CMailTransportNotify>::CreateInstance(&notify)))
        m_notify = notify;
}

CPostCategorizeDispatcher::~CPostCategorizeDispatcher()
{
    ReleaseSinks();
}

void CPostCategorizeDispatcher::ReleaseSinks()
{
    // The kept sinks are swapped out under the lock. They are released only when `released` goes
    // out of scope, after the guard has been dropped, so a sink's release never runs while the
    // lock is held.
    std::map<std::string, std::vector<CComPtr<IMailTransportOnPostCategorize>>> released;
    {
        const std::lock_guard<std::mutex> guard(m_cachedSinksLock);
        released.swap(m_cachedSinks);
        // Raising the generation makes GiveBackSink drop any sink that is lent out now instead of
        // caching it again.
        ++m_sinksGeneration;
    }
}

bool CPostCategorizeDispatcher::BoundSinkClasses(std::vector<std::string>& classes, std::string& error)
{
    std::vector<Binding> bindings;
    classes.clear();
    if (!CurrentBindings(bindings, error))
        return false;
    for (const Binding& binding : bindings)
        classes.push_back(binding.sinkClass);
    return true;
}

bool CPostCategorizeDispatcher::ReadBindings(std::vector<Binding>& bindings, std::string& error)
{
    bindings.clear();
    CComPtr<IEventManager> manager;
    HRESULT hr = manager.CoCreateInstance(CLSID_CEventManager);
    if (FAILED(hr)) {
        error = DescribeFailure(hr, "The event manager cannot be made");
        return false;
    }
    CComPtr<IEventSourceTypes> types;
    CComPtr<IEventSourceType> type;
    CComPtr<IEventSources> sources;
    CComPtr<IEventSource> source;
    CComPtr<IEventBindingManager> bindingManager;
    CComPtr<IEventBindings> stored;
    // The source type and the source are looked up by their GUIDs in string form. The source's
    // GUID is built from a base GUID and `m_virtualServer`, so each virtual server is looked up
    // under its own source.
    CComVariant typeId(Platform::GuidToString(GUID_SmtpSvcSourceType).c_str());
    CComVariant sourceId(Platform::GuidToString(IndexedGuid(GUID_SmtpSvcSourceBase, m_virtualServer)).c_str());
    const CComBSTR eventType(Platform::GuidToString(CATID_SMTP_TRANSPORT_POSTCATEGORIZE).c_str());
    hr = manager->get_SourceTypes(&types);
    if (hr == S_OK)
        hr = types->Item(&typeId, &type);
    if (hr == S_OK)
        hr = type->get_Sources(&sources);
    if (hr == S_OK)
        hr = sources->Item(&sourceId, &source);
    // An S_FALSE from any of the four lookups above, such as a missing source type or source, ends
    // the read with no bindings and no error.
    if (hr == S_FALSE)
        return true;  // this server has no event source: nothing is bound
    if (hr == S_OK)
        hr = source->get_BindingManager(&bindingManager);
    if (hr == S_OK)
        hr = bindingManager->get_Bindings(eventType, &stored);
    LONG count = 0;
    if (hr == S_OK)
        hr = stored->get_Count(&count);
    // The collection is indexed from 1. A non-S_OK result from Item ends the loop, but only a
    // failed code turns the read into an error; a success code keeps the bindings read so far.
    for (LONG index = 1; hr == S_OK && index <= count; ++index) {
        CComVariant position(index);
        CComPtr<IEventBinding> binding;
        hr = stored->Item(&position, &binding);
        if (hr != S_OK)
            break;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        CComBSTR id, name, sinkClass;
        hr = binding->get_Enabled(&enabled);
        if (SUCCEEDED(hr))
            hr = binding->get_ID(&id);
        if (SUCCEEDED(hr))
            hr = binding->get_DisplayName(&name);
        if (SUCCEEDED(hr))
            hr = binding->get_SinkClass(&sinkClass);
        // A disabled binding, or one with an empty sink class, is skipped without an error. A
        // failed getter stops the loop through `hr`.
        if (SUCCEEDED(hr) && enabled != VARIANT_FALSE && sinkClass.Length() > 0)
            bindings.push_back({FromBstr(id), FromBstr(name), FromBstr(sinkClass), PriorityOf(binding)});
    }
    if (FAILED(hr)) {
        error = DescribeFailure(hr, "The bindings cannot be read");
        return false;
    }
    // A stable sort keeps store order among equal priorities. For example, bindings with
    // priorities 5, 1, 5 are called as 1 first, then the two 5s in store order.
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const Binding& a, const Binding& b) { return a.priority < b.priority; });
    return true;
}

bool CPostCategorizeDispatcher::CurrentBindings(std::vector<Binding>& bindings, std::string& error)
{
    const std::lock_guard<std::mutex> guard(m_bindingsLock);  // deliveries may run on several threads
    // Taken before reading: a change made meanwhile is read next time.
    const Platform::FileStamp version = SeoStore::Version();
    // A failed read clears `m_bindingsRead`, so the next call reads again even if the stamp has
    // not changed. The partial list left in `m_bindings` is never handed out.
    if (!m_bindingsRead || version != m_storeVersion) {
        if (!ReadBindings(m_bindings, error)) {
            m_bindingsRead = false;
            return false;
        }
        m_bindingsRead = true;
        m_storeVersion = version;
    }
    // A copy is handed out so the caller can go through it without the lock while another thread
    // reads the store again.
    bindings = m_bindings;
    return true;
}

HRESULT CPostCategorizeDispatcher::TakeSink(const std::string& key, const Binding& binding,
                                            CComPtr<IMailTransportOnPostCategorize>& sink, bool& keep,
                                            unsigned& generation, std::string& error)
{
    {
        const std::lock_guard<std::mutex> guard(m_cachedSinksLock);
        // The generation is recorded even when a new sink is made, so a sink created just before a
        // ReleaseSinks is not cached after it.
        generation = m_sinksGeneration;
        if (const auto it = m_cachedSinks.find(key); it != m_cachedSinks.end() && !it->second.empty()) {
            // The sink leaves the cache while it is lent, so no two firings can hold the same kept
            // sink.
            sink = std::move(it->second.back());
            it->second.pop_back();
            keep = true;
            return S_OK;
        }
    }
    CLSID clsid;
    const std::u16string sinkClass = Platform::ToWide(binding.sinkClass);
    // CLSIDFromString takes either a braced CLSID or a ProgID, which is why a binding's sink class
    // may be given as either one.
    HRESULT hr = CLSIDFromString(sinkClass.c_str(), &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMailTransportOnPostCategorize,
                              reinterpret_cast<void**>(&sink));
    if (FAILED(hr)) {
        error = DescribeFailure(hr, ("The sink " + binding.sinkClass + " cannot be made").c_str());
        return hr;
    }
    CComPtr<IEventIsCacheable> cacheable;
    // Only an explicit S_OK from IsCacheable keeps the sink. Any other sink is released when
    // Fire's pointer goes out of scope.
    keep = SUCCEEDED(sink.QueryInterface(&cacheable)) && cacheable->IsCacheable() == S_OK;
    return S_OK;
}

void CPostCategorizeDispatcher::GiveBackSink(const std::string& key, unsigned generation,
                                             CComPtr<IMailTransportOnPostCategorize> sink)
{
    const std::lock_guard<std::mutex> guard(m_cachedSinksLock);
    if (generation == m_sinksGeneration)
        m_cachedSinks[key].push_back(std::move(sink));
    // else: let go here, like the ones ReleaseSinks let go
}

CPostCategorizeDispatcher::Outcome CPostCategorizeDispatcher::Fire(IMailMsgProperties* message,
                                                                   std::vector<SinkCall>* calls)
{
    std::vector<Binding> bindings;
    std::string error;
    if (!CurrentBindings(bindings, error)) {
        // A failed store read yields a single entry with empty names and E_FAIL, and no sink is
        // called.
        if (calls)
            calls->push_back({"", "", E_FAIL, error});
        return Outcome::Failed;
    }
    if (bindings.empty())
        return Outcome::NoSinks;

    Outcome outcome = Outcome::Processed;
    for (const Binding& binding : bindings) {
        // The key joins the binding id and the sink class with a space, so a binding whose class
        // changes gets new sinks rather than cached ones of the old class.
        const std::string key = binding.id + ' ' + binding.sinkClass;
        unsigned generation = 0;
        CComPtr<IMailTransportOnPostCategorize> sink;
        bool keep = false;
        error.clear();
        HRESULT hr = TakeSink(key, binding, sink, keep, generation, error);
        if (SUCCEEDED(hr)) {
            // An exception thrown by a sink is caught and counted as E_UNEXPECTED, so the
            // remaining sinks still run.
            try {
                hr = sink->OnMessagePostCategorize(message, m_notify, nullptr);
            } catch (...) {
                hr = E_UNEXPECTED;
            }
            if (FAILED(hr))
                error = DescribeFailure(hr, ("The sink " + binding.sinkClass + " failed").c_str());
            // A kept sink goes back to the cache even after a failed call.
            if (keep)
                GiveBackSink(key, generation, std::move(sink));
        }
        // Failed overrides everything. Any success code other than S_OK, such as S_FALSE,
        // downgrades Processed to Unprocessed but never replaces Failed. For example, S_OK,
        // S_FALSE and then E_FAIL give Failed, while S_OK and S_FALSE give Unprocessed.
        if (FAILED(hr))
            outcome = Outcome::Failed;
        else if (hr != S_OK && outcome == Outcome::Processed)
            outcome = Outcome::Unprocessed;
        if (calls)
            calls->push_back({binding.name, binding.sinkClass, hr, error});
    }
    return outcome;
}

}  // namespace SmtpSvc
