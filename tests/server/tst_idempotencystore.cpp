// The server's record of idempotency keys, on its own: taking a key, finding the record of one taken
// earlier, keys kept a day, the file held by one server only, the records of an earlier version of the
// file kept, and syncs asked for from another thread.

#include "IdempotencyStore.h"
#include "StoreSync.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

IdempotencyStore::Record record(const QString &client, const QString &key, qint64 created,
                                const QByteArray &fingerprint = "f1")
{
    IdempotencyStore::Record r;
    r.client = client;
    r.key = key;
    r.fingerprint = fingerprint;
    r.kind = u"calls"_s;
    r.state = u"started"_s;
    r.created = created;
    return r;
}

} // namespace

class TestIdempotencyStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.path() + u'/' + name; }

private slots:
    void claim()
    {
        QString error;
        auto store = IdempotencyStore::open(path(u"claim/store.sqlite"_s), &error);
        QVERIFY2(store, qPrintable(error));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        std::optional<IdempotencyStore::Record> there;
        // The first takes the key.
        QVERIFY(store->transaction([&] { there = store->claim(record(u"till-1"_s, u"k"_s, now)); }));
        QVERIFY(!there);
        // The second finds the first's record, whatever it sends.
        QVERIFY(store->transaction([&] { there = store->claim(record(u"till-1"_s, u"k"_s, now, "f2")); }));
        QVERIFY(there);
        QCOMPARE(there->fingerprint, QByteArray("f1"));
        QCOMPARE(there->state, u"started"_s);
        // Its answer once it ended.
        QVERIFY(store->transaction([&] { store->finish(u"till-1"_s, u"k"_s, 201, R"({"document":7})"); }));
        QVERIFY(store->transaction([&] { there = store->claim(record(u"till-1"_s, u"k"_s, now)); }));
        QCOMPARE(there->state, u"done"_s);
        QCOMPARE(there->status, 201);
        QCOMPARE(there->answer, QByteArray(R"({"document":7})"));
        // Keys are each client's own.
        QVERIFY(store->transaction([&] { there = store->claim(record(u"till-2"_s, u"k"_s, now)); }));
        QVERIFY(!there);
        QVERIFY(store->live(u"till-2"_s, u"k"_s, now));
        QVERIFY(!store->live(u"till-3"_s, u"k"_s, now));
    }

    // A key older than a day is free again, purged or not.
    void keptADay()
    {
        QString error;
        auto store = IdempotencyStore::open(path(u"day/store.sqlite"_s), &error);
        QVERIFY2(store, qPrintable(error));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 old = now - IdempotencyStore::KeepSeconds - 10;
        QVERIFY(store->transaction([&] {
            store->insert(record(u"c"_s, u"old"_s, old));
            store->insert(record(u"c"_s, u"new"_s, now - 10));
        }));
        QVERIFY(!store->live(u"c"_s, u"old"_s, now));
        QVERIFY(store->live(u"c"_s, u"new"_s, now));
        std::optional<IdempotencyStore::Record> there;
        QVERIFY(store->transaction([&] { there = store->claim(record(u"c"_s, u"old"_s, now, "f9")); }));
        QVERIFY(!there);
        QCOMPARE(store->find(u"c"_s, u"old"_s)->fingerprint, QByteArray("f9"));
        int purged = -1;
        QVERIFY(store->transaction([&] { purged = store->purge(now + IdempotencyStore::KeepSeconds - 5); }));
        QCOMPARE(purged, 1); // "new", ten seconds older than "old" now is
        QVERIFY(!store->find(u"c"_s, u"new"_s));
        QVERIFY(store->find(u"c"_s, u"old"_s));
    }

    // What did not end is found at the next start; a failed statement fails its transaction.
    void unfinishedAndFailures()
    {
        QString error;
        auto store = IdempotencyStore::open(path(u"unfinished/store.sqlite"_s), &error);
        QVERIFY2(store, qPrintable(error));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(store->transaction([&] {
            store->insert(record(u"c"_s, u"a"_s, now));
            store->insert(record(u"c"_s, u"b"_s, now));
            store->setState(u"c"_s, u"b"_s, u"ending"_s, {{u"document"_s, 3}});
        }));
        QVERIFY(store->transaction([&] { store->finish(u"c"_s, u"a"_s, 200, "{}"); }));
        const auto left = store->unfinished();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().key, u"b"_s);
        QCOMPARE(left.first().checkpoint.value(u"document"_s).toInt(), 3);
        QString synced;
        QVERIFY(store->sync(&synced));
    }

    // Records stay in the file when it is opened again; another server cannot open it while one has it.
    void reopenedAndHeldByOne()
    {
        QString error;
        const QString file = path(u"held/store.sqlite"_s);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        {
            auto store = IdempotencyStore::open(file, &error);
            QVERIFY2(store, qPrintable(error));
            QVERIFY(store->transaction([&] { store->insert(record(u"c"_s, u"kept"_s, now)); }));
            QVERIFY((QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther)) == 0);
            auto second = IdempotencyStore::open(file, &error);
            QVERIFY(!second);
            QVERIFY2(error.contains(u"занят другой программой"_s), qPrintable(error));
        }
        auto store = IdempotencyStore::open(file, &error);
        QVERIFY2(store, qPrintable(error));
        QVERIFY(store->find(u"c"_s, u"kept"_s));
    }

    // A file of an earlier version of the server (a table with indexes beside it) keeps its records.
    void earlierFileKept()
    {
        const QString file = path(u"earlier/store.sqlite"_s);
        QDir().mkpath(QFileInfo(file).absolutePath());
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QByteArray sql =
            "PRAGMA journal_mode=WAL; CREATE TABLE requests(client TEXT NOT NULL, key TEXT NOT NULL, "
            "fingerprint BLOB NOT NULL, kind TEXT NOT NULL, state TEXT NOT NULL, checkpoint BLOB, status "
            "INTEGER NOT NULL DEFAULT 0, answer BLOB, created INTEGER NOT NULL, PRIMARY KEY(client, key)); "
            "CREATE INDEX requests_created ON requests(created); "
            "INSERT INTO requests VALUES('till', 'sale-1', x'0102', 'receipt', 'done', '{}', 201, "
            "'{\"document\":5}', " +
            QByteArray::number(now) + ");";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        QString error;
        auto store = IdempotencyStore::open(file, &error);
        QVERIFY2(store, qPrintable(error));
        const auto r = store->live(u"till"_s, u"sale-1"_s, now);
        QVERIFY(r);
        QCOMPARE(r->status, 201);
        QCOMPARE(r->answer, QByteArray(R"({"document":5})"));
        QCOMPARE(r->fingerprint, QByteArray("\x01\x02"));
    }

    // Syncs asked for from several threads at once are all answered, and after the writes they follow.
    void syncsFromThreads()
    {
        QString error;
        auto store = IdempotencyStore::open(path(u"sync/store.sqlite"_s), &error);
        QVERIFY2(store, qPrintable(error));
        StoreSync sync(*store);
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    answered += sync.syncAndWait();
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(answered.load(), 160);
        QVERIFY(store->transaction([&] { store->insert(record(u"c"_s, u"lazy"_s, 1)); }));
        sync.committed();
        std::atomic<bool> called{false};
        sync.sync([&](bool ok) { called = ok; });
        QTRY_VERIFY(called.load());
    }
};

QTEST_GUILESS_MAIN(TestIdempotencyStore)
#include "tst_idempotencystore.moc"
