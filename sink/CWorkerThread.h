// A thread that runs periodic timers: each timer calls its client's Execute
// on the thread every period until it is removed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"

class IWorkerThreadClient {
public:
    // Called on the worker thread with the timer's parameter.
    virtual HRESULT Execute(DWORD_PTR param) = 0;

protected:
    ~IWorkerThreadClient() = default;
};

class CWorkerThread {
public:
    CWorkerThread() = default;
    // Shuts the thread down.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread; E_UNEXPECTED when it runs already.
    HRESULT Initialize();
    // A timer that first fires one period from now; `timer` receives its handle.
    HRESULT AddTimer(DWORD periodMs, IWorkerThreadClient* client, DWORD_PTR param, HANDLE* timer);
    // Removes a timer: once this returns, its client is not called again.
    HRESULT RemoveHandle(HANDLE timer);
    // Asks the thread to end and waits for it up to `waitMs`; a thread that
    // has not ended by then is left to end on its own.
    HRESULT Shutdown(DWORD waitMs = 10000);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        uintptr_t id;
        std::chrono::milliseconds period;
        IWorkerThreadClient* client;
        DWORD_PTR param;
        Clock::time_point due;
    };

    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;  // signalled when no timer runs
    std::vector<Timer> m_timers;
    uintptr_t m_nextId = 1;
    uintptr_t m_running = 0;  // the timer whose client runs now
    bool m_stop = false;
    bool m_ended = false;
    std::thread m_thread;
};
