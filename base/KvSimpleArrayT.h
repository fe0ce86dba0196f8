// A reference-counted array of plain elements (bytes, or characters for a
// zero-filled text buffer), owned as one allocation with its element count.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/CRefCountedT.h"
#include "platform/win32/WinTypes.h"

template <class T>
class KvSimpleArrayT : public CRefCountedT<SingleThreadedModel> {
    static_assert(std::is_trivially_copyable_v<T>, "KvSimpleArrayT holds plain elements");

public:
    KvSimpleArrayT() = default;
    // `size` zero elements.
    explicit KvSimpleArrayT(DWORD size) { Allocate(size); }
    // A copy of `size` elements (as SetBytes).
    KvSimpleArrayT(const T* data, DWORD size) { SetBytes(data, size); }
    KvSimpleArrayT(const KvSimpleArrayT&) = delete;
    KvSimpleArrayT& operator=(const KvSimpleArrayT&) = delete;
    ~KvSimpleArrayT() override { Free(); }

    // Replaces the content with `size` zero elements.
    void Allocate(DWORD size)
    {
        Free();
        if (size) {
            m_data = new T[size]();
            m_size = size;
        }
    }

    // Replaces the content with a copy of `size` elements; a null source
    // gives zero elements.
    void SetBytes(const T* data, DWORD size)
    {
        Allocate(size);
        if (size && data)
            std::memcpy(m_data, data, size * sizeof(T));
    }

    // Changes the size, keeping the elements that still fit and zero-filling
    // new ones.
    void Resize(DWORD size)
    {
        if (size == m_size)
            return;
        T* data = size ? new T[size]() : nullptr;
        if (data && m_data)
            std::memcpy(data, m_data, std::min(size, m_size) * sizeof(T));
        delete[] m_data;
        m_data = data;
        m_size = size;
    }

    void Free()
    {
        delete[] m_data;
        m_data = nullptr;
        m_size = 0;
    }

    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    DWORD GetSize() const { return m_size; }

private:
    T* m_data = nullptr;
    DWORD m_size = 0;
};
