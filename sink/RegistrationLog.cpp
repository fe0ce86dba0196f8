/*
 * Writes a text dump of the event-binding store. WriteRegistrationLog finds the module's folder
 * and passes register.log to WriteRegistrationLogFile, which truncates the file and calls
 * WriteSourceTypesLog. That walks every source type, its event types and its sources, and for each
 * source calls WriteBindingsLog once per event type. A failing store call ends the dump where it
 * happens, and only WriteRegistrationLog catches it.
 */
#include "sink/RegistrationLog.h"

#include <cstdlib>
#include <fstream>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "sink/EventStoreCalls.h"

namespace {

// CR LF is written literally and the file is opened in binary mode, so no line-end translation
// happens.
constexpr char kEol[] = "\r\n";
// Binding rules are indented 24 spaces. Their title line uses 23, since "| Binding |" is two
// characters wider than its rule.
const std::string kBindingIndent(24, ' ');

using EventStoreCalls::Check;
using EventStoreCalls::CountOf;

template <class Interface>
std::string IdOf(Interface* item)
{
    CComBSTR id;
    Check(item->get_ID(&id), item);
    return Platform::ToNarrow(id.View());
}

template <class Interface>
std::string NameOf(Interface* item)
{
    CComBSTR name;
    Check(item->get_DisplayName(&name), item);
    return Platform::ToNarrow(name.View());
}

// The dump ends at a position the store reports but gives no item for.
template <class Item, class Collection>
CComPtr<Item> ItemAt(Collection* collection, LONG index)
{
    // A null item for a position inside the reported count becomes E_UNEXPECTED, which ends the
    // dump.
    CComPtr<Item> item = EventStoreCalls::ItemAt<Item>(collection, index);
    if (!item)
        Com::ThrowComError(E_UNEXPECTED);
    return item;
}

// The value as a 4-byte integer; an empty value is 0, a text must be a number.
LONG ToInt32(const VARIANT& value)
{
    // VT_BOOL true gives -1. VT_UI4 is read through lVal, so 4294967295 becomes -1.
    switch (value.vt) {
    case VT_EMPTY:
        return 0;
    case VT_I2:
        return value.iVal;
    case VT_I4:
    case VT_UI4:
        return value.lVal;
    case VT_BOOL:
        return value.boolVal;
    case VT_BSTR: {
        // A null BSTR is read as empty text, which then fails as a type mismatch.
        const std::string text = Platform::ToNarrow(std::u16string_view(value.bstrVal ? value.bstrVal : u"",
                                                                        SysStringLen(value.bstrVal)));
        char* end = nullptr;
        // strtol skips leading blanks but the whole text must be used, so " 10" gives 10 while "10
        // " and "" raise DISP_E_TYPEMISMATCH.
        const long number = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0')
            Com::ThrowComError(DISP_E_TYPEMISMATCH);
        return static_cast<LONG>(number);
    }
    default:
        Com::ThrowComError(DISP_E_TYPEMISMATCH);
    }
}

// An event type or source below its source type: a boxed title, name and id.
template <class Item>
void WriteItemBlock(std::ostream& out, const char* rule, const char* title, Item* item)
{
    out << "\t\t\t" << rule << kEol << "\t\t\t" << title << kEol << "\t\t\t" << rule << kEol;
    out << "\t\t\tName: " << NameOf(item) << kEol;
    out << "\t\t\tID: " << IdOf(item) << kEol;
}

LONG PriorityOf(IEventBinding* binding)
{
    CComPtr<IEventPropertyBag> properties;
    Check(binding->get_SourceProperties(&properties), binding);
    CComVariant name(u"Priority");
    CComVariant value;
    Check(properties->Item(&name, &value), properties.p);
    return ToInt32(value);
}

}  // namespace

void WriteRegistrationLog(HMODULE module, const char* title)
{
    try {
        const KvFsPathA modulePath = GetModulePath(module);
        if (modulePath.IsEmpty())
            return;
        WriteRegistrationLogFile(modulePath.GetFolder().Combine("register.log"), title);
    } catch (...) {
        // The log only informs; registration has its own outcome.
    }
}

void WriteRegistrationLogFile(const char* path, const char* title)
{
    // trunc replaces the previous dump, and binary keeps the CR LF endings exact.
    std::ofstream out(Platform::ToOsPath(path), std::ios::binary | std::ios::trunc);
    // A file that cannot be opened is skipped without raising anything.
    if (!out)
        return;
    if (title)
        out << title << kEol;
    WriteSourceTypesLog(out);
}

void WriteSourceTypesLog(std::ostream& out)
{
    CComPtr<IEventManager> manager;
    const HRESULT hr = manager.CoCreateInstance(CLSID_CEventManager, nullptr, CLSCTX_ALL);
    if (FAILED(hr))
        KV_THROW(Error::KvExceptionCommon, hr,
                 "Failed to create CEventManager object. Make sure that SMTP service is properly installed on this "
                 "computer.");
    CComPtr<IEventSourceTypes> types;
    Check(manager->get_SourceTypes(&types), manager.p);
    const LONG typeCount = CountOf(types.p);
    // Collections are walked from 1 to the count the store reports.
    for (LONG typeIndex = 1; typeIndex <= typeCount; ++typeIndex) {
        const auto type = ItemAt<IEventSourceType>(types.p, typeIndex);
        out << " -------------" << kEol << "| Source Type |" << kEol << " -------------" << kEol;
        out << " Name: " << NameOf(type.p) << kEol;
        out << "   ID: " << IdOf(type.p) << kEol;

        CComPtr<IEventTypes> eventTypes;
        Check(type->get_EventTypes(&eventTypes), type.p);
        const LONG eventCount = CountOf(eventTypes.p);
        // Event types are kept so that each source can be paired with every one of them without
        // asking the store again.
        std::vector<CComPtr<IEventType>> events;
        for (LONG eventIndex = 1; eventIndex <= eventCount; ++eventIndex) {
            events.push_back(ItemAt<IEventType>(eventTypes.p, eventIndex));
            WriteItemBlock(out, "-------------", "| Event Type |", events.back().p);
        }

        CComPtr<IEventSources> sources;
        Check(type->get_Sources(&sources), type.p);
        const LONG sourceCount = CountOf(sources.p);
        for (LONG sourceIndex = 1; sourceIndex <= sourceCount; ++sourceIndex) {
            const auto source = ItemAt<IEventSource>(sources.p, sourceIndex);
            WriteItemBlock(out, "---------", "| Source |", source.p);
            // With 2 event types and 3 sources under a source type, this makes 6 WriteBindingsLog
            // calls, each listing the bindings for one pair.
            for (const CComPtr<IEventType>& eventType : events)
                WriteBindingsLog(out, source, eventType);
        }
    }
}

void WriteBindingsLog(std::ostream& out, IEventSource* source, IEventType* eventType)
{
    CComPtr<IEventBindingManager> manager;
    Check(source->get_BindingManager(&manager), source);
    CComBSTR eventId;
    Check(eventType->get_ID(&eventId), eventType);
    CComPtr<IEventBindings> bindings;
    // Bindings are fetched per event type, by its id, from the source's own binding manager.
    Check(manager->get_Bindings(eventId, &bindings), manager.p);
    const std::string eventName = NameOf(eventType);
    const LONG count = CountOf(bindings.p);
    for (LONG index = 1; index <= count; ++index) {
        const auto binding = ItemAt<IEventBinding>(bindings.p, index);
        // Priority, sink class and enabled state are read before anything is written, so a failing
        // binding leaves no half-written block.
        const LONG priority = PriorityOf(binding);
        CComBSTR sinkClass;
        Check(binding->get_SinkClass(&sinkClass), binding.p);
        VARIANT_BOOL enabled = VARIANT_FALSE;
        Check(binding->get_Enabled(&enabled), binding.p);
        out << kBindingIndent << "---------" << kEol << std::string(23, ' ') << "| Binding |" << kEol << kBindingIndent
            << "---------" << kEol;
        out << kBindingIndent << "            Event: " << eventName << kEol;
        out << kBindingIndent << "            ID: " << IdOf(binding.p) << kEol;
        out << kBindingIndent << "            Name: " << NameOf(binding.p) << kEol;
        out << kBindingIndent << "            SinkClass: " << Platform::ToNarrow(sinkClass.View()) << kEol;
        out << kBindingIndent << "            Priority: " << priority << kEol;
        // Enabled is printed as a signed number, so VARIANT_TRUE shows as -1 and VARIANT_FALSE as
        // 0.
        out << kBindingIndent << "            Enabled: " << static_cast<int>(static_cast<SHORT>(enabled)) << kEol;
    }
}
