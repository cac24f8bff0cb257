#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class IdempotencyStore;

// Syncs the idempotency store's file to the disk on a thread of its own, so that the device works while
// a request's record is synced. Requests for a sync that come while one runs are served together by the
// next (group commit: one disk sync for the records of every client waiting). Transactions nobody waits
// for are synced with the next one that is waited for, or LazySync after their commit at the latest.
class StoreSync
{
public:
    // Runs on the sync's thread; false when the disk refused (the reason is in the server's log).
    using Done = std::function<void(bool ok)>;

    static constexpr std::chrono::milliseconds LazySync{200};

    explicit StoreSync(IdempotencyStore &store);
    ~StoreSync(); // syncs what was committed

    // A transaction was committed and nobody waits for it: it is synced within LazySync.
    void committed();
    // Syncs every transaction committed before the call; `done` runs after, on the sync's thread.
    void sync(Done done);
    // Syncs every transaction committed before the call and waits; false when the disk refused.
    bool syncAndWait();

private:
    void loop();

    IdempotencyStore &m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Done> m_waiting;
    bool m_dirty = false; // committed, nobody waiting, not synced yet
    std::chrono::steady_clock::time_point m_syncBy;
    bool m_idle = false; // the thread waits with nothing to do
    bool m_stopping = false;
    std::thread m_thread;
};
