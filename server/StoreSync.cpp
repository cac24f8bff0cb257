/*
 * Flushes the idempotency store to disk on its own thread. Callers either mark a commit dirty for
 * a lazy sync or queue a callback for the next sync. All shared flags and the queue are guarded by
 * m_mutex. The loop sleeps until a callback is queued, the lazy deadline passes or stop is
 * requested. It then takes the whole batch, syncs once outside the lock and hands that one result
 * to every callback.
 */
#include "StoreSync.h"

#include "IdempotencyStore.h"
#include "RequestLog.h"

#include <future>

using namespace Qt::StringLiterals;

// m_thread is declared last, so every other member is constructed before loop starts running on
// it.
StoreSync::StoreSync(IdempotencyStore &store) : m_store(store), m_thread([this] { loop(); }) {}

// The loop makes one more sync after it sees m_stopping, so committed records reach the disk
// before join returns.
StoreSync::~StoreSync()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StoreSync::committed()
{
    const std::lock_guard lock(m_mutex);
    // While already dirty, the earlier deadline is kept, so a stream of commits is synced no later
    // than LazySync after the first unsynced one.
    if (m_dirty)
        return;
    m_dirty = true;
    m_syncBy = std::chrono::steady_clock::now() + LazySync;
    if (m_idle)
        m_wake.notify_one(); // to wait until m_syncBy instead
}

void StoreSync::sync(Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(done));
    }
    m_wake.notify_one();
}

bool StoreSync::syncAndWait()
{
    std::promise<bool> synced;
    // get() blocks until the callback has run, so the stack promise outlives its use. Calling this
    // from a Done callback would wait on its own thread forever.
    sync([&synced](bool ok) { synced.set_value(ok); });
    return synced.get_future().get();
}

void StoreSync::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto due = [this] {
            return m_stopping || !m_waiting.empty() ||
                   (m_dirty && std::chrono::steady_clock::now() >= m_syncBy);
        };
        while (!due()) {
            // m_idle is true only during an untimed wait, which is the one case where committed()
            // must wake the thread to set a deadline.
            m_idle = !m_dirty;
            if (m_dirty)
                m_wake.wait_until(lock, m_syncBy);
            else
                m_wake.wait(lock);
            m_idle = false;
        }
        std::vector<Done> waiting;
        // The callbacks are swapped out under the lock, so sync() calls that arrive during the
        // disk sync queue up for the next round instead of being told about a sync that began
        // before them.
        waiting.swap(m_waiting);
        const bool stopping = m_stopping;
        m_dirty = false;
        lock.unlock();

        QString error;
        const bool ok = m_store.sync(&error);
        if (!ok)
            RequestLog::write(u"tarvik-server: не удалось сбросить на диск запись идемпотентности: "_s +
                              error);
        for (Done &done : waiting)
            done(ok);

        lock.lock();
        // The loop ends only if no new waiter arrived during the final sync; otherwise it runs
        // another round so that waiter is answered.
        if (stopping && m_waiting.empty())
            return;
    }
}
