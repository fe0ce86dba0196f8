// Smart pointers that hold one reference to a COM interface.
#pragma once

#include <cassert>
#include <memory>
#include <type_traits>

#include "platform/com/ComApi.h"
#include "platform/com/Unknown.h"

// Holds at most one reference, in the public field p; every path that replaces p releases what it
// held before.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* object) noexcept : p(object)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    // Moves the reference without touching the count and leaves `other` empty.
    CComPtr(CComPtr&& other) noexcept : p(other.Detach()) {}
    template <class Q>
        requires std::is_convertible_v<Q*, T*>
    CComPtr(const CComPtr<Q>& other) noexcept : CComPtr(static_cast<T*>(other.p))
    {
    }
    ~CComPtr() { Release(); }

    // AddRef comes before Attach releases the old object, so assigning the object already held
    // never lets its count reach zero.
    CComPtr& operator=(T* object) noexcept
    {
        if (object)
            object->AddRef();
        Attach(object);
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other))
            Attach(other.Detach());
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const { return *p; }
    T* operator->() const noexcept
    {
        assert(p);
        return p;
    }
    // For an out argument; the pointer must be empty.
    T** operator&() noexcept
    {
        // A held reference would be overwritten without Release and leak.
        assert(!p);
        return &p;
    }
    bool operator!() const noexcept { return !p; }

    // Drops the reference (the old object is released after the pointer is
    // cleared, so its destruction sees this pointer empty).
    void Release() noexcept
    {
        T* old = p;
        p = nullptr;
        if (old)
            old->Release();
    }
    // Takes over a reference without adding one.
    void Attach(T* object) noexcept
    {
        T* old = p;
        p = object;
        if (old)
            old->Release();
    }
    T* Detach() noexcept
    {
        T* object = p;
        p = nullptr;
        return object;
    }
    // The target gets its own reference; a null p is copied as null with S_OK.
    HRESULT CopyTo(T** target) const noexcept
    {
        if (!target)
            return E_POINTER;
        *target = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** target) const noexcept
    {
        if (!target)
            return E_POINTER;
        *target = nullptr;
        // An empty pointer gives E_POINTER rather than a call through null, with *target already
        // cleared.
        return p ? p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(target)) : E_POINTER;
    }
    // Two interface pointers of one object may differ, so both are asked for IUnknown and those
    // are compared; two nulls are equal, one null is not, and a failed query counts as unequal.
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        if (!p || !other)
            return !p && !other;
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
        const bool same = mine && mine == theirs;
        if (mine)
            mine->Release();
        if (theirs)
            theirs->Release();
        return same;
    }

    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        // The result is written straight into p, so a held reference would be lost.
        assert(!p);
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        CLSID clsid;
        const HRESULT hr = CLSIDFromProgID(progId, &clsid);
        // E.g. a ProgID with no class returns CLSIDFromProgID's error and p stays empty.
        return FAILED(hr) ? hr : CoCreateInstance(clsid, outer, context);
    }

    T* p = nullptr;
};

// A pointer that asks the object it is given for T.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    // For IUnknown this constructor would have the same signature as the querying one, so only the
    // querying one exists then.
    CComQIPtr(T* object) noexcept
        requires(!std::is_same_v<T, IUnknown>)
        : CComPtr<T>(object)
    {
    }
    CComQIPtr(IUnknown* object) noexcept { Query(object); }
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* object) noexcept
    {
        // Query writes straight into p, so the old reference must be dropped first.
        this->Release();
        Query(object);
        return *this;
    }

private:
    void Query(IUnknown* object) noexcept
    {
        // A failed query or a null object leaves p empty.
        if (object)
            object->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&this->p));
    }
};
