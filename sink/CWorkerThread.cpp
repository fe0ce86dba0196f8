/*
 * Runs periodic timers on one std::thread. Callers add and remove timers under m_lock and wake the
 * thread through m_wake. Run sleeps until the earliest due time, then calls that timer's client
 * with the lock released. When the call ends it signals m_idle, which RemoveHandle and Shutdown
 * wait on. Initialize must start the thread before AddTimer succeeds, and the destructor shuts it
 * down.
 */
#include "sink/CWorkerThread.h"

#include <algorithm>

CWorkerThread::~CWorkerThread()
{
    Shutdown();
}

HRESULT CWorkerThread::Initialize()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second Initialize fails while the thread exists; after Shutdown it can start again.
    if (m_thread.joinable())
        return E_UNEXPECTED;
    m_stop = false;
    m_ended = false;
    try {
        m_thread = std::thread(&CWorkerThread::Run, this);
    } catch (const std::system_error&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CWorkerThread::AddTimer(DWORD periodMs, IWorkerThreadClient* client, DWORD_PTR param, HANDLE* timer)
{
    if (!client || !timer || periodMs == 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable() || m_stop)
        return E_UNEXPECTED;
    const std::chrono::milliseconds period(periodMs);
    m_timers.push_back(Timer{m_nextId, period, client, param, Clock::now() + period});
    *timer = reinterpret_cast<HANDLE>(m_nextId++);
    // Wakes Run so it can recompute the earliest due time, which may now be sooner.
    m_wake.notify_all();
    return S_OK;
}

HRESULT CWorkerThread::RemoveHandle(HANDLE timer)
{
    const auto id = reinterpret_cast<uintptr_t>(timer);
    std::unique_lock<std::mutex> lock(m_lock);
    const auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == m_timers.end())
        return E_INVALIDARG;
    m_timers.erase(it);
    // A call already under way finishes first (unless it is this thread's own).
    if (std::this_thread::get_id() != m_thread.get_id())
        m_idle.wait(lock, [&] { return m_running != id; });
    m_wake.notify_all();
    return S_OK;
}

HRESULT CWorkerThread::Shutdown(DWORD waitMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_thread.joinable())
        return S_OK;
    m_stop = true;
    m_wake.notify_all();
    // Run sets m_ended under the lock as it exits. A client call still running after waitMs makes
    // the wait time out, and the thread is then detached with S_FALSE.
    const bool ended = m_idle.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_ended; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return ended ? S_OK : S_FALSE;
}

void CWorkerThread::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        // Linear search for the smallest due time; on a tie the earlier entry wins.
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == m_timers.end()) {
            m_wake.wait(lock);
            continue;
        }
        if (Clock::now() < next->due) {
            m_wake.wait_until(lock, next->due);
            continue;
        }
        // Due times advance by whole periods to keep the schedule. If that still lies in the past,
        // as for a 1000 ms timer whose client ran 3500 ms, the timer restarts one period from now
        // rather than firing repeatedly to catch up.
        next->due += next->period;
        if (next->due < Clock::now())
            next->due = Clock::now() + next->period;
        // A copy is taken because the vector may change, leaving the iterator stale, while the
        // lock is released.
        const Timer fired = *next;
        m_running = fired.id;
        lock.unlock();
        fired.client->Execute(fired.param);
        lock.lock();
        // Clearing m_running and signalling m_idle lets a RemoveHandle waiting on this timer
        // return.
        m_running = 0;
        m_idle.notify_all();
    }
    m_ended = true;
    m_idle.notify_all();
}
