// The SMTP service's event-binding store (its server extension objects): the
// service's source type lists the event types it fires and its sources, one
// per virtual server ("smtpsvc N"); each source binds sinks to event types.
//
// Collections count from 1. Item takes a VT_I4 index or a VT_BSTR identifier
// (a GUID in registry form, either letter case) and answers S_FALSE with null
// when there is no such item. Items made by Add, and changes made through
// put_ and the property bag, reach the store with Save; Remove takes effect
// at once. Failing calls leave an error object on the thread (every object
// answers ISupportErrorInfo).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

KV_DEFINE_GUID(CLSID_CEventManager, "{35172920-A700-11D0-A9EA-00AA00685C74}");
KV_DEFINE_GUID(CLSID_CEventUtil, "{A1E041D0-CD73-11D0-A9F8-00AA00685C74}");

template <class ItemInterface>
struct KV_COM_API IEventCollectionT : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Item(VARIANT* index, ItemInterface** item) = 0;
    // A new item under `id`; an empty or null id gets a new GUID.
    virtual HRESULT Add(BSTR id, ItemInterface** item) = 0;
    // S_FALSE when there is no such item.
    virtual HRESULT Remove(VARIANT* index) = 0;

protected:
    ~IEventCollectionT() = default;
};

// What every stored item has: its identifier and display name.
struct KV_COM_API IEventItem : IUnknown {
    virtual HRESULT get_ID(BSTR* id) = 0;
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT put_DisplayName(BSTR name) = 0;
    virtual HRESULT Save() = 0;

protected:
    ~IEventItem() = default;
};

// Typed values by name (VT_I2, VT_I4, VT_UI4, VT_BOOL and VT_BSTR are kept;
// numbers come back as VT_I4).
struct KV_COM_API IEventPropertyBag : IUnknown {
    // S_FALSE and VT_EMPTY when there is no such value.
    virtual HRESULT Item(VARIANT* name, VARIANT* value) = 0;
    // The name of the value at a 1-based index; S_FALSE and null past the end.
    virtual HRESULT Name(LONG index, BSTR* name) = 0;
    // Sets (or replaces) a value.
    virtual HRESULT Add(BSTR name, VARIANT* value) = 0;
    virtual HRESULT Remove(VARIANT* name) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;

protected:
    ~IEventPropertyBag() = default;
};
KV_DECLARE_IID(IEventPropertyBag, "{8D2ADA55-E969-46A1-85C8-DADE2B5605BC}")

struct KV_COM_API IEventBinding : IEventItem {
    // The sink's class: a ProgID or a CLSID in registry form.
    virtual HRESULT get_SinkClass(BSTR* sinkClass) = 0;
    virtual HRESULT put_SinkClass(BSTR sinkClass) = 0;
    // Values the source reads, e.g. "Priority" (lower first) and "Rule".
    virtual HRESULT get_SourceProperties(IEventPropertyBag** properties) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;

protected:
    ~IEventBinding() = default;
};
KV_DECLARE_IID(IEventBinding, "{F8C33647-8274-488C-9ED5-61FB4CAB541D}")

struct KV_COM_API IEventBindings : IEventCollectionT<IEventBinding> {
protected:
    ~IEventBindings() = default;
};
KV_DECLARE_IID(IEventBindings, "{754074A9-B61C-4EF1-A7CE-13EBDB902729}")

struct KV_COM_API IEventBindingManager : IUnknown {
    // The bindings of one event type (an identifier the source type lists).
    virtual HRESULT get_Bindings(BSTR eventType, IEventBindings** bindings) = 0;

protected:
    ~IEventBindingManager() = default;
};
KV_DECLARE_IID(IEventBindingManager, "{8FB08E7E-167F-4EC1-8BED-28E0092D1868}")

struct KV_COM_API IEventSource : IEventItem {
    virtual HRESULT get_BindingManager(IEventBindingManager** manager) = 0;

protected:
    ~IEventSource() = default;
};
KV_DECLARE_IID(IEventSource, "{01898233-0566-40A2-97F0-63F5A6B978A6}")

struct KV_COM_API IEventSources : IEventCollectionT<IEventSource> {
protected:
    ~IEventSources() = default;
};
KV_DECLARE_IID(IEventSources, "{15AF465E-F69A-4D60-BDAD-1C6487097FA3}")

struct KV_COM_API IEventType : IEventItem {
protected:
    ~IEventType() = default;
};
KV_DECLARE_IID(IEventType, "{B6E7A823-0731-4A40-808C-6E7297571395}")

struct KV_COM_API IEventTypes : IEventCollectionT<IEventType> {
protected:
    ~IEventTypes() = default;
};
KV_DECLARE_IID(IEventTypes, "{5DF07FE1-5529-4666-A5A5-0402EE4D7E88}")

struct KV_COM_API IEventSourceType : IEventItem {
    virtual HRESULT get_EventTypes(IEventTypes** eventTypes) = 0;
    virtual HRESULT get_Sources(IEventSources** sources) = 0;

protected:
    ~IEventSourceType() = default;
};
KV_DECLARE_IID(IEventSourceType, "{5BAB973F-5F81-40A1-9BA1-DCBE750FB9E8}")

struct KV_COM_API IEventSourceTypes : IEventCollectionT<IEventSourceType> {
protected:
    ~IEventSourceTypes() = default;
};
KV_DECLARE_IID(IEventSourceTypes, "{C35BB609-B6C4-4F9E-8E74-EB41E284772A}")

struct KV_COM_API IEventManager : IUnknown {
    virtual HRESULT get_SourceTypes(IEventSourceTypes** sourceTypes) = 0;

protected:
    ~IEventManager() = default;
};
KV_DECLARE_IID(IEventManager, "{2C5B53BF-777C-47C8-8E6C-B66E6CA2EF23}")

struct KV_COM_API IEventUtil : IUnknown {
    virtual HRESULT GetNewGUID(BSTR* guid) = 0;
    // `guid` with `index` added to its first 32-bit field: the identifier of
    // item number `index` of a family (the source of virtual server N).
    virtual HRESULT GetIndexedGUID(BSTR guid, LONG index, BSTR* result) = 0;

protected:
    ~IEventUtil() = default;
};
KV_DECLARE_IID(IEventUtil, "{850EE9E3-4E6A-4AED-8702-DEDEA1741D20}")
