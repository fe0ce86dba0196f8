// Intrusive reference counting. An object starts with count 0, is put into
// a CRefCountPtr at once, and deletes itself when the last reference goes.
#pragma once

#include <atomic>
#include <type_traits>

#include "base/KvPublic.h"
#include "platform/win32/WinTypes.h"

// Threading models: the free-threaded count is atomic, the single-threaded
// one a plain integer (for objects one thread uses at a time).
struct FreeThreadedModel {};
struct SingleThreadedModel {};

template <class Model>
class KV_PUBLIC CRefCountedT {
public:
    virtual ~CRefCountedT() = default;

    // Both return the new count; Release deletes the object at 0.
    LONG AddRef() noexcept
    {
        if constexpr (kFree)
            return m_count.fetch_add(1, std::memory_order_relaxed) + 1;
        else
            return ++m_count;
    }
    LONG Release() noexcept
    {
        LONG count;
        if constexpr (kFree)
            count = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        else
            count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }
    LONG GetRefCount() const noexcept
    {
        if constexpr (kFree)
            return m_count.load(std::memory_order_relaxed);
        else
            return m_count;
    }

protected:
    CRefCountedT() noexcept = default;
    // A copy is a new object: its count starts again at 0.
    CRefCountedT(const CRefCountedT&) noexcept {}
    CRefCountedT& operator=(const CRefCountedT&) noexcept { return *this; }

private:
    static constexpr bool kFree = std::is_same_v<Model, FreeThreadedModel>;
    std::conditional_t<kFree, std::atomic<LONG>, LONG> m_count{0};
};
