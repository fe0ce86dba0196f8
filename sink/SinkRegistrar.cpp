/*
 * Adds and removes event-sink bindings in the SMTP service's COM event-binding store.
 * EnumerateSmtpInstances reads the display names of the SMTP source type's sources.
 * GetSmtpServiceSource derives one source's ID from a base GUID and an instance number, and
 * returns that source's bindings for one event-type category. RegisterSinkBinding picks instance
 * numbers and calls AddBinding wherever no binding of the same display name exists.
 * UnregisterSinkBindings reads instance numbers from the source names and removes every binding of
 * that name. The result of each store call goes through Check.
 */
#include "sink/SinkRegistrar.h"

#include <algorithm>
#include <cstdlib>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/smtpsvc/KvOrdzReg.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Guid.h"
#include "sink/EventStoreCalls.h"

namespace SinkRegistrar {
namespace {

// A GUID's position in this table is its event-type number, and GetEventTypeGuid indexes the table
// directly, so reordering entries changes what every caller's number binds to.
constexpr const char* kEventTypeGuids[] = {
    "{59175850-e533-11d1-aa67-00c04fa345f6}",  // store driver
    "{FF3CAA23-00B9-11d2-9DFB-00C04FA322BA}",  // transport submission
    "{A3ACFB0D-83FF-11d2-9E14-00C04FA322BA}",  // transport pre-categorize
    "{960252A3-0A3A-11d2-9E00-00C04FA322BA}",  // transport categorize
    "{76719654-05A6-11d2-9dfd-00C04FA322BA}",  // transport post-categorize
    "{283430C9-1850-11d2-9E03-00C04FA322BA}",  // transport router
    "{c6df52aa-7db0-11d2-94f4-00c04f79f1d6}",  // message tracking log
    "{bd0b4366-8e03-11d2-94f6-00c04f79f1d6}",  // DNS resolver record
    "{ebf159de-a67e-11d2-94f7-00c04f79f1d6}",  // maximum message size
    "{F6628C8D-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: inbound command
    "{F6628C8E-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: server response
    "{F6628C8F-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: session start
    "{F6628C90-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: message start
    "{F6628C91-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: per recipient
    "{F6628C92-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: before data
    "{F6628C93-0D5E-11d2-AA68-00C04FA35B82}",  // protocol: session end
};

// Size of the buffer handed to GetSmtpInstances, and the upper bound for the count it reports
// back.
constexpr int kMaxInstances = 100;

const char kEventManagerMissing[] =
    "Failed to create CEventManager object. Make sure that Exchange Server 2000/2003 is properly installed on this "
    "computer.";
const char kEventUtilMissing[] =
    "Failed to create CEventUtil object. Make sure that Exchange Server 2000/2003 is properly installed on this "
    "computer.";

using EventStoreCalls::Check;
using EventStoreCalls::CountOf;
using EventStoreCalls::ItemAt;

// Display names are compared and returned in narrow form, so each BSTR from the store passes
// through here first.
CStringA Narrow(const CComBSTR& text)
{
    return CStringA(Platform::ToNarrow(text.View()));
}

// A failing HRESULT and a success that leaves the pointer null both raise; in the null case
// E_NOINTERFACE is reported, so the error never carries a success code.
template <class Interface>
CComPtr<Interface> Create(REFCLSID clsid, const char* missing)
{
    CComPtr<Interface> object;
    const HRESULT hr = object.CoCreateInstance(clsid, nullptr, CLSCTX_ALL);
    if (FAILED(hr) || !object)
        KV_THROW(Error::KvExceptionCommon, FAILED(hr) ? hr : E_NOINTERFACE, missing);
    return object;
}

// The SMTP service's source type, or null.
CComPtr<IEventSourceType> FindSmtpSourceType(IEventManager* manager)
{
    CComPtr<IEventSourceTypes> types;
    Check(manager->get_SourceTypes(&types), manager);
    // The source type is looked up by its GUID in string form, wrapped in a VARIANT key.
    CComVariant id(Platform::GuidToString(GUID_SmtpSvcSourceType).c_str());
    CComPtr<IEventSourceType> type;
    Check(types->Item(&id, &type), types.p);
    return type;
}

bool HasName(IEventBinding* binding, const CStringA& displayName)
{
    // ItemAt may yield null, and a null binding counts as no match, so a scan carries on past it.
    if (!binding)
        return false;
    CComBSTR name;
    Check(binding->get_DisplayName(&name), binding);
    // CStringA equality compares exactly, so names differing only in case are different bindings.
    return Narrow(name) == displayName;
}

void AddBinding(IEventBindings* bindings, const CStringA& displayName, const CStringA& sinkClass,
                const CStringA& rule, LONG priority)
{
    // Each binding is keyed by a freshly generated GUID, which is the ID that
    // EnumerateSinkBindings later collects for removal.
    const CComPtr<IEventUtil> util = Create<IEventUtil>(CLSID_CEventUtil, kEventUtilMissing);
    CComBSTR id;
    Check(util->GetNewGUID(&id), util.p);
    CComPtr<IEventBinding> binding;
    Check(bindings->Add(id, &binding), bindings);
    Check(binding->put_DisplayName(CComBSTR(displayName.GetString())), binding.p);
    Check(binding->put_SinkClass(CComBSTR(sinkClass.GetString())), binding.p);
    CComPtr<IEventPropertyBag> properties;
    Check(binding->get_SourceProperties(&properties), binding.p);
    // With an empty rule no Rule property is written at all.
    if (!rule.IsEmpty()) {
        CComVariant value(rule.GetString());
        Check(properties->Add(CComBSTR(u"Rule"), &value), properties.p);
    }
    // Only -1 is replaced by kDefaultPriority; every other value, negative or not, is stored as
    // given.
    CComVariant value(priority == -1 ? kDefaultPriority : priority);
    Check(properties->Add(CComBSTR(u"Priority"), &value), properties.p);
    // Save comes last, after the name, class and source properties have all been set on the new
    // binding.
    Check(binding->Save(), binding.p);
}

}  // namespace

CStringA GetEventTypeGuid(int number)
{
    // Out-of-range numbers such as -1 or 16 give an empty string, and GetSmtpServiceSource passes
    // that on as the category unchanged.
    if (number < 0 || number >= static_cast<int>(std::size(kEventTypeGuids)))
        return CStringA();
    return CStringA(kEventTypeGuids[number]);
}

std::vector<CStringA> EnumerateSmtpInstances()
{
    const CComPtr<IEventManager> manager = Create<IEventManager>(CLSID_CEventManager, kEventManagerMissing);
    const CComPtr<IEventSourceType> type = FindSmtpSourceType(manager);
    if (!type)
        KV_THROW(Error::KvExceptionText, "SMTP Virtual Service Source Types not present...exiting.");
    CComPtr<IEventSources> sources;
    Check(type->get_Sources(&sources), type.p);
    const LONG count = CountOf(sources.p);
    std::vector<CStringA> names;
    // The store's collections are indexed from 1 to count inclusive.
    for (LONG index = 1; index <= count; ++index) {
        const CComPtr<IEventSource> source = ItemAt<IEventSource>(sources.p, index);
        CComBSTR name;
        // A null source still adds an empty name, which keeps each entry's position equal to its
        // store order; UnregisterSinkBindings relies on that position as a fallback instance
        // number.
        if (source)
            Check(source->get_DisplayName(&name), source.p);
        names.push_back(Narrow(name));
    }
    return names;
}

CComPtr<IEventBindings> GetSmtpServiceSource(int instance, int eventType)
{
    // Instance numbers start at 1; zero or a negative number throws before any COM object is
    // created.
    if (instance <= 0)
        throw Error::KvExceptionText(StrFormat("Invalid SMTP service instance: %d.", instance));
    const CComPtr<IEventUtil> util = Create<IEventUtil>(CLSID_CEventUtil, kEventUtilMissing);
    CComBSTR sourceId;
    // The source ID is computed from the service's base GUID and the instance number, so instance
    // 2 and instance 3 get different IDs.
    Check(util->GetIndexedGUID(CComBSTR(Platform::GuidToString(GUID_SmtpSvcSourceBase).c_str()), instance, &sourceId),
          util.p);
    const CComPtr<IEventManager> manager = Create<IEventManager>(CLSID_CEventManager, kEventManagerMissing);
    const CComPtr<IEventSourceType> type = FindSmtpSourceType(manager);
    if (!type)
        KV_THROW(Error::KvExceptionText,
                 StrFormat("SMTP Virtual Service # %d Source Types not present...exiting.", instance));
    CComPtr<IEventSources> sources;
    Check(type->get_Sources(&sources), type.p);
    CComVariant id(sourceId.m_str);
    CComPtr<IEventSource> source;
    // The computed ID is the key into the sources collection; an instance with no source comes
    // back null and raises below.
    Check(sources->Item(&id, &source), sources.p);
    if (!source)
        KV_THROW(Error::KvExceptionText, StrFormat("SMTP Virtual Service # %d Source not present...exiting.", instance));
    CComPtr<IEventBindingManager> bindingManager;
    Check(source->get_BindingManager(&bindingManager), source.p);
    CComPtr<IEventBindings> bindings;
    Check(bindingManager->get_Bindings(CComBSTR(GetEventTypeGuid(eventType).GetString()), &bindings),
          bindingManager.p);
    return bindings;
}

bool FindBindingByName(IEventBindings* bindings, const CStringA& displayName)
{
    const LONG count = CountOf(bindings);
    for (LONG index = 1; index <= count; ++index)
        if (HasName(ItemAt<IEventBinding>(bindings, index), displayName))
            return true;
    return false;
}

// The IDs are collected first so that the caller removes bindings after the scan, not while it is
// indexing the same collection.
std::vector<CComBSTR> EnumerateSinkBindings(IEventBindings* bindings, const CStringA& displayName)
{
    std::vector<CComBSTR> ids;
    const LONG count = CountOf(bindings);
    for (LONG index = 1; index <= count; ++index) {
        const CComPtr<IEventBinding> binding = ItemAt<IEventBinding>(bindings, index);
        if (HasName(binding, displayName)) {
            CComBSTR id;
            Check(binding->get_ID(&id), binding.p);
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

void RegisterSinkBinding(int eventType, const CStringA& displayName, const CStringA& sinkClass, const CStringA& rule,
                         LONG priority)
{
    const std::vector<CStringA> names = EnumerateSmtpInstances();
    std::vector<int> chosen;
    // The choice is asked for only when there are at least two sources; with one source, or none,
    // instance 1 is used.
    if (names.size() > 1) {
        std::vector<const char*> pointers;
        for (const CStringA& name : names)
            pointers.push_back(name.GetString());
        // The null pointer ends the name list passed to GetSmtpInstances; the pointers stay valid
        // because `names` lives until the function returns.
        pointers.push_back(nullptr);
        int numbers[kMaxInstances] = {};
        int count = kMaxInstances;
        GetSmtpInstances(pointers.data(), numbers, &count);
        // The reported count is clamped to 0..100 before it is used to read `numbers`: a count of
        // 150 reads 100 entries, and -1 reads none and falls back to instance 1.
        chosen.assign(numbers, numbers + std::clamp(count, 0, kMaxInstances));
    }
    if (chosen.empty())
        chosen.push_back(1);
    for (const int instance : chosen) {
        const CComPtr<IEventBindings> bindings = GetSmtpServiceSource(instance, eventType);
        // An existing binding of the same name is left as it is, so registering twice adds nothing
        // new.
        if (FindBindingByName(bindings, displayName))
            continue;
        AddBinding(bindings, displayName, sinkClass, rule, priority);
    }
}

void UnregisterSinkBindings(int eventType, const CStringA& displayName)
{
    const std::vector<CStringA> names = EnumerateSmtpInstances();
    std::vector<int> instances;
    for (size_t position = 0; position < names.size(); ++position) {
        const CStringA& name = names[position];
        // For "smtpsvc 2", which has 9 characters, atoi reads from offset 8 and gives 2. Shorter
        // names, or names without a number there, give 0.
        const int number = name.GetLength() >= 9 ? std::atoi(name.GetString() + 8) : 0;
        // When no number is read, the 1-based store position stands in for it; for example, the
        // third name gives 3.
        instances.push_back(number != 0 ? number : static_cast<int>(position) + 1);
    }
    // A source type with no sources still gets instance 1 tried.
    if (instances.empty())
        instances.push_back(1);
    for (const int instance : instances) {
        const CComPtr<IEventBindings> bindings = GetSmtpServiceSource(instance, eventType);
        for (const CComBSTR& id : EnumerateSinkBindings(bindings, displayName)) {
            CComVariant key(id.m_str);
            Check(bindings->Remove(&key), bindings.p);
        }
    }
}

}  // namespace SinkRegistrar
