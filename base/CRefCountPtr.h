// The smart pointer that holds every reference-counted object (CRefCountedT).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class CRefCountPtr {
public:
    CRefCountPtr() noexcept = default;
    CRefCountPtr(std::nullptr_t) noexcept {}
    CRefCountPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CRefCountPtr(const CRefCountPtr& other) noexcept : CRefCountPtr(other.m_p) {}
    CRefCountPtr(CRefCountPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefCountPtr(const CRefCountPtr<U>& other) noexcept : CRefCountPtr(other.Get())
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CRefCountPtr(CRefCountPtr<U>&& other) noexcept : m_p(other.Detach())
    {
    }
    ~CRefCountPtr()
    {
        if (m_p)
            m_p->Release();
    }

    // Holds `p` (adding a reference) and releases the old object. The new
    // pointer is stored before the old object is released, so a destructor
    // that looks at this pointer never sees a dead object; assigning the
    // pointer already held is safe.
    T* Assign(T* p) noexcept
    {
        if (p)
            p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
        return p;
    }
    CRefCountPtr& operator=(T* p) noexcept
    {
        Assign(p);
        return *this;
    }
    CRefCountPtr& operator=(std::nullptr_t) noexcept
    {
        Assign(nullptr);
        return *this;
    }
    CRefCountPtr& operator=(const CRefCountPtr& other) noexcept
    {
        Assign(other.m_p);
        return *this;
    }
    CRefCountPtr& operator=(CRefCountPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    bool IsNull() const noexcept { return m_p == nullptr; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Gives the held reference to the caller; the pointer becomes empty.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    friend bool operator==(const CRefCountPtr& a, const CRefCountPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const CRefCountPtr& a, const T* b) noexcept { return a.m_p == b; }
    friend bool operator==(const CRefCountPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};
