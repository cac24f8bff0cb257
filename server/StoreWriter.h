#pragma once

#include "IdempotencyStore.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Writes to the idempotency store on a thread of its own. Writes queued while a transaction is being synced
// go together into the next one (one disk sync for all of them), so records of requests that do not wait
// for them cost the requests nothing.
class StoreWriter
{
public:
    using Write = std::function<void(IdempotencyStore &)>;

    explicit StoreWriter(std::unique_ptr<IdempotencyStore> store);
    ~StoreWriter(); // writes what is queued

    // Queues a write; `durable` runs on the writer's thread once it is on the disk (true) or could not be
    // written (false).
    void write(Write write, std::function<void(bool)> durable = {});
    // Queues a write and waits until it is on the disk; false when it could not be written.
    bool writeAndWait(Write write);

private:
    void loop();

    std::unique_ptr<IdempotencyStore> m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<Write, std::function<void(bool)>>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
