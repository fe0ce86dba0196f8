// Implementing COM objects.
//
//   class CThing : public CComObjectRootEx<CComMultiThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>,
//                  public Com::IDispatchStubImpl<IThing>,
//                  public IOther {
//   public:
//       KV_COM_INTERFACES(IThing, Com::Alias<IDispatch, IThing>, IOther)
//       HRESULT FinalConstruct();   // optional
//       void FinalRelease();        // optional
//       ...
//   };
//
// The class itself stays abstract; CComObject<CThing> adds IUnknown. While a
// CComObject lives it holds a lock on the module (library or program) that
// compiled it, which DllCanUnloadNow reports; CComObjectCached does not count
// its first reference, CComObjectNoLock never locks.
#pragma once

#include <atomic>
#include <limits>
#include <mutex>
#include <new>

#include "platform/com/Unknown.h"

namespace Com {

// The lock count of the module this header is compiled into: one per library
// or program, never shared (hidden).
KV_COM_LOCAL inline std::atomic<LONG> g_moduleLockCount{0};

KV_COM_LOCAL inline LONG ModuleLock() { return ++g_moduleLockCount; }
KV_COM_LOCAL inline LONG ModuleUnlock() { return --g_moduleLockCount; }
KV_COM_LOCAL inline LONG ModuleLockCount() { return g_moduleLockCount.load(); }

}  // namespace Com

// Free-threaded objects: interlocked count and a recursive lock (the design
// re-enters object locks).
struct CComMultiThreadModel {
    using RefCount = std::atomic<LONG>;
    using CriticalSection = std::recursive_mutex;
    static LONG Increment(RefCount& count) { return ++count; }
    static LONG Decrement(RefCount& count) { return --count; }
};

// Objects used on one thread at a time: plain count, no lock.
struct CComSingleThreadModel {
    using RefCount = LONG;
    struct CriticalSection {
        void lock() {}
        void unlock() {}
    };
    static LONG Increment(RefCount& count) { return ++count; }
    static LONG Decrement(RefCount& count) { return --count; }
};

template <class ThreadModel>
class CComObjectRootEx {
public:
    using ThreadModelType = ThreadModel;

    ULONG InternalAddRef() { return static_cast<ULONG>(ThreadModel::Increment(m_refCount)); }
    ULONG InternalRelease() { return static_cast<ULONG>(ThreadModel::Decrement(m_refCount)); }

    // The object's own lock.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    // Holds the object's lock for a scope.
    class ObjectLock {
    public:
        explicit ObjectLock(CComObjectRootEx* object) : m_object(object) { m_object->Lock(); }
        ~ObjectLock() { m_object->Unlock(); }
        ObjectLock(const ObjectLock&) = delete;
        ObjectLock& operator=(const ObjectLock&) = delete;

    private:
        CComObjectRootEx* m_object;
    };

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

protected:
    CComObjectRootEx() = default;
    ~CComObjectRootEx() = default;

    // While FinalRelease runs, stray AddRef/Release pairs cannot reach 0 again.
    void MarkDestroying() { m_refCount = std::numeric_limits<LONG>::min() / 2; }

    typename ThreadModel::RefCount m_refCount{0};
    typename ThreadModel::CriticalSection m_lock;
};

namespace Com {

// An interface map entry answering `Interface` with the pointer to `Via`
// (a derived interface the class implements), e.g. Alias<IDispatch, IThing>.
template <class Interface, class Via>
struct Alias;

template <class Entry>
struct InterfaceEntry {
    using Id = Entry;
    using Via = Entry;
};
template <class Interface, class Derived>
struct InterfaceEntry<Alias<Interface, Derived>> {
    using Id = Interface;
    using Via = Derived;
};

// QueryInterface over a list of entries; IUnknown is answered by the first.
template <class First, class... Rest, class T>
HRESULT QueryInterfaceOf(T* self, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    IUnknown* found = nullptr;
    auto match = [&](const IID& id, IUnknown* candidate) {
        if (!found && riid == id)
            found = candidate;
    };
    using FirstVia = typename InterfaceEntry<First>::Via;
    match(IID_IUnknown, static_cast<FirstVia*>(self));
    match(__uuidof(typename InterfaceEntry<First>::Id), static_cast<FirstVia*>(self));
    (match(__uuidof(typename InterfaceEntry<Rest>::Id), static_cast<typename InterfaceEntry<Rest>::Via*>(self)),
     ...);
    // Interfaces derive singly from IUnknown, so the IUnknown pointer of an
    // interface is the interface pointer itself.
    *object = found;
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

}  // namespace Com

// Declares the interfaces an object answers in QueryInterface.
#define KV_COM_INTERFACES(...)                                                 \
    HRESULT InternalQueryInterface(REFIID riid, void** object)                 \
    {                                                                          \
        return ::Com::QueryInterfaceOf<__VA_ARGS__>(this, riid, object);       \
    }

namespace Com {
// When an object holds a lock on its module.
enum class ModuleLockPolicy {
    WhileAlive,           // from construction to destruction
    AfterFirstReference,  // while it has more than one reference (a cache holds the first)
    Never,
};
}  // namespace Com

// The final class of an object: IUnknown over `Base`.
template <class Base, Com::ModuleLockPolicy Policy>
class KV_COM_LOCAL CComObjectOf final : public Base {
public:
    CComObjectOf()
    {
        if constexpr (Policy == Com::ModuleLockPolicy::WhileAlive)
            Com::ModuleLock();
    }
    ~CComObjectOf()
    {
        this->MarkDestroying();
        this->FinalRelease();
        if constexpr (Policy == Com::ModuleLockPolicy::WhileAlive)
            Com::ModuleUnlock();
    }
    ULONG AddRef() override
    {
        const ULONG count = this->InternalAddRef();
        if constexpr (Policy == Com::ModuleLockPolicy::AfterFirstReference) {
            if (count == 2)
                Com::ModuleLock();
        }
        return count;
    }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0) {
            delete this;
        } else if constexpr (Policy == Com::ModuleLockPolicy::AfterFirstReference) {
            if (count == 1)
                Com::ModuleUnlock();
        }
        return count;
    }
    HRESULT QueryInterface(REFIID riid, void** object) override { return this->InternalQueryInterface(riid, object); }

    // A new object with FinalConstruct run and no reference yet: the caller
    // takes the first one.
    static HRESULT CreateInstance(CComObjectOf** object);
};

// The usual object: locks the module while it lives.
template <class Base>
using CComObject = CComObjectOf<Base, Com::ModuleLockPolicy::WhileAlive>;
// An object whose first reference (a cache's) does not lock the module; every
// further one does.
template <class Base>
using CComObjectCached = CComObjectOf<Base, Com::ModuleLockPolicy::AfterFirstReference>;
// An object that never locks the module.
template <class Base>
using CComObjectNoLock = CComObjectOf<Base, Com::ModuleLockPolicy::Never>;

namespace Com {

// Makes an object of one of the kinds above: FinalConstruct runs with a
// reference held, so references it hands out and drops cannot destroy it.
template <class Object>
KV_COM_LOCAL HRESULT ConstructObject(Object** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    auto* object = new (std::nothrow) Object();
    if (!object)
        return E_OUTOFMEMORY;
    object->InternalAddRef();
    const HRESULT hr = object->FinalConstruct();
    object->InternalRelease();
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    *result = object;
    return S_OK;
}

template <class Object>
struct KV_COM_LOCAL CComCreator {
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** result)
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Object* object = nullptr;
        HRESULT hr = ConstructObject(&object);
        if (FAILED(hr))
            return hr;
        object->InternalAddRef();  // the QueryInterface below may fail
        hr = object->QueryInterface(riid, result);
        object->Release();
        return hr;
    }
};

}  // namespace Com

template <class Base, Com::ModuleLockPolicy Policy>
HRESULT CComObjectOf<Base, Policy>::CreateInstance(CComObjectOf** object)
{
    return Com::ConstructObject(object);
}

// The class factory of the module that compiles it.
class KV_COM_LOCAL CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    KV_COM_INTERFACES(IClassFactory)

    void SetCreator(Com::CreatorFunc creator) { m_creator = creator; }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return m_creator ? m_creator(outer, riid, object) : E_UNEXPECTED;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            Com::ModuleLock();
        else
            Com::ModuleUnlock();
        return S_OK;
    }

private:
    Com::CreatorFunc m_creator = nullptr;
};

namespace Com {

// A class factory for `creator`, answering `riid`.
KV_COM_LOCAL inline HRESULT CreateClassFactory(CreatorFunc creator, REFIID riid, void** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    CComObject<CComClassFactory>* factory = nullptr;
    HRESULT hr = CComObject<CComClassFactory>::CreateInstance(&factory);
    if (FAILED(hr))
        return hr;
    factory->SetCreator(creator);
    factory->AddRef();
    hr = factory->QueryInterface(riid, result);
    factory->Release();
    return hr;
}

}  // namespace Com

// The creatable side of a class: its CLSID and how to make one.
template <class T, const CLSID* Clsid>
class CComCoClass {
public:
    static const CLSID& GetObjectCLSID() { return *Clsid; }
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object)
    {
        return Com::CComCreator<CComObject<T>>::CreateInstance(outer, riid, object);
    }
    template <class Q>
    static HRESULT CreateInstance(Q** object)
    {
        return CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(object));
    }
};
