// A critical section as a member object. Re-entrant like a Win32 critical
// section: the design takes it again on the thread that holds it (a result
// set's Load stores each value through SetValue, which locks too).
#pragma once

#include <mutex>

class CCriticalSectionObject {
public:
    CCriticalSectionObject() = default;
    CCriticalSectionObject(const CCriticalSectionObject&) = delete;
    CCriticalSectionObject& operator=(const CCriticalSectionObject&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

    // So that std::lock_guard / CCriticalSectionLock can hold it.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the life of a scope.
using CCriticalSectionLock = std::lock_guard<CCriticalSectionObject>;
