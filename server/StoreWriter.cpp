/*
 * Serialises writes to the idempotency store on its own thread. Each round takes everything
 * queued, runs those writes inside a single begin/commit transaction and reports the one outcome
 * to every callback in the batch. Writes queued during a commit wait for the next round.
 */
#include "StoreWriter.h"

#include <QTextStream>
#include <future>

StoreWriter::StoreWriter(std::unique_ptr<IdempotencyStore> store)
    : m_store(std::move(store)), m_thread([this] { loop(); })
{
}

// The loop drains the queue before it honours m_stopping, so writes queued before destruction are
// still committed.
StoreWriter::~StoreWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StoreWriter::write(Write write, std::function<void(bool)> durable)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(write), std::move(durable));
    }
    m_wake.notify_one();
}

bool StoreWriter::writeAndWait(Write w)
{
    std::promise<bool> done;
    // The stack promise stays valid because get() blocks until the writer thread has called the
    // callback.
    write(std::move(w), [&done](bool ok) { done.set_value(ok); });
    return done.get_future().get();
}

void StoreWriter::loop()
{
    for (;;) {
        std::deque<std::pair<Write, std::function<void(bool)>>> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty() && m_stopping)
                return;
            batch.swap(m_queue);
        }
        // The writes still run when begin fails, but the batch is then reported as failed.
        const bool begun = m_store->begin();
        for (auto &w : batch)
            w.first(*m_store);
        const bool ok = begun && m_store->commit();
        if (!ok)
            QTextStream(stderr) << "tarvik-server: the idempotency record could not be written: "
                                << m_store->errorString() << '\n';
        // Every write in the batch gets the same result, because all of them shared one
        // transaction.
        for (auto &w : batch)
            if (w.second)
                w.second(ok);
    }
}
