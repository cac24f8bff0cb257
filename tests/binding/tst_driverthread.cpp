#include "CallWaiter.h"
#include "DriverThread.h"
#include "RecordingDriver.h"
#include "ThreadedDriver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A recording driver that notes the thread of every call and of its own end.
class ThreadNotingDriver : public RecordingDriver
{
public:
    explicit ThreadNotingDriver(std::atomic<QThread *> &releasedOn) : m_releasedOn(releasedOn) {}
    ~ThreadNotingDriver() override { m_releasedOn = QThread::currentThread(); }
    QThread *createdOn = QThread::currentThread();
    QList<QThread *> calledOn;

protected:
    QVariant invoke(const QString &operation, QVariantList &args) override
    {
        calledOn << QThread::currentThread();
        return RecordingDriver::invoke(operation, args);
    }

private:
    std::atomic<QThread *> &m_releasedOn;
};

// A waiter that counts what it is told.
struct CountingWaiter : CallWaiter
{
    int started = 0;
    int ended = 0;
    QString operation;
    void waitStarted(const QString &op, qint64) override
    {
        ++started;
        operation = op;
    }
    void waitEnded() override { ++ended; }
};

// Another caller's calls, made over and over on a thread of their own until stop(): they must never come
// between calls that are kept together.
class CallNoise
{
public:
    explicit CallNoise(std::shared_ptr<ThreadedDriver> driver)
        : m_thread([this, driver] {
              while (!m_stop)
                  driver->call(u"GetDeviceInfo"_s, qint16(4));
          })
    {
    }
    ~CallNoise() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The documents among `calls`, by the number each was made with (their calls' first argument), in their
// order; nothing when a document's calls do not stand together: its StartDocument, three Items and its
// EndDocument, with no other call between them.
std::optional<QList<int>> documentsTogether(const QList<DriverCall> &calls)
{
    QList<int> documents;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls[i].operation != u"StartDocument"_s)
            continue;
        if (i + 4 >= calls.size())
            return std::nullopt;
        const int n = calls[i].arguments.value(0).toInt();
        for (qsizetype k = i + 1; k <= i + 4; ++k)
            if (calls[k].operation != (k < i + 4 ? u"Item"_s : u"EndDocument"_s) ||
                calls[k].arguments.value(0).toInt() != n)
                return std::nullopt;
        documents << n;
    }
    return documents;
}

} // namespace

class tst_DriverThread : public QObject
{
    Q_OBJECT

private slots:
    // The driver object is created, called and released on the driver's own thread.
    void driverLivesOnItsThread()
    {
        std::atomic<QThread *> releasedOn{nullptr};
        ThreadNotingDriver *inner = nullptr;
        {
            auto driver = DriverThread::start([&] {
                auto d = std::make_shared<ThreadNotingDriver>(releasedOn);
                inner = d.get();
                return d;
            });
            QThread *thread = &driver->thread();
            QCOMPARE(inner->createdOn, thread);
            QVERIFY(thread != QThread::currentThread());
            driver->call(u"InitDevice"_s);
            driver->deviceInfo(201);
            QCOMPARE(inner->calledOn, (QList<QThread *>{thread, thread}));
            QCOMPARE(inner->operations(), (QStringList{u"InitDevice"_s, u"GetDeviceInfo"_s}));
        }
        QVERIFY(releasedOn.load());
        QVERIFY(releasedOn.load() != QThread::currentThread());
    }

    // Results, outputs written back, and a dispatch failure thrown on the calling thread.
    void answersCrossBack()
    {
        auto recording = std::make_shared<RecordingDriver>();
        recording->setResult(u"GetTextDeviceInfo"_s, u"Тарвик"_s);
        recording->setHandler(u"GetLanguage"_s, [](QVariantList &args) {
            args[1] = u"Русский"_s;
            args[3] = QVariant::fromValue(qint32(1049));
            return QVariant::fromValue(qint32(0));
        });
        recording->setFailure(u"OpenDrawer"_s, u"Нет связи"_s);
        auto driver = DriverThread::start([recording] { return recording; });
        QCOMPARE(driver->textDeviceInfo(24), u"Тарвик"_s);
        QVariantList args{QVariant::fromValue(qint32(1)), QString(), QString(),
                          QVariant::fromValue(qint32(0))};
        QCOMPARE(driver->dynamicCall(u"GetLanguage"_s, args).toInt(), 0);
        QCOMPARE(args.value(1).toString(), u"Русский"_s);
        QCOMPARE(args.value(3).toInt(), 1049);
        QCOMPARE(args.value(3).typeId(), QMetaType::Int);
        try {
            driver->call(u"OpenDrawer"_s);
            QFAIL("no failure");
        } catch (const DriverError &e) {
            QCOMPARE(e.description(), u"Нет связи"_s);
        }
    }

    // A factory that fails: start() throws its failure, and the thread has ended.
    void factoryFailure()
    {
        QThread *thread = nullptr;
        try {
            DriverThread::start([&]() -> std::shared_ptr<Driver> {
                thread = QThread::currentThread();
                throw DriverError(u"модуль не найден"_s);
            });
            QFAIL("no failure");
        } catch (const DriverError &e) {
            QCOMPARE(e.description(), u"модуль не найден"_s);
        }
        QVERIFY(thread && thread != QThread::currentThread());
    }

    // Observers are told on the thread that added them: at once for its own calls, from its event loop
    // for another thread's; the duration is the driver's.
    void observersOnTheirThread()
    {
        auto recording = std::make_shared<RecordingDriver>();
        recording->setDelay(u"PrintReport"_s, 30);
        auto driver = DriverThread::start([recording] { return recording; });
        QList<QPair<QString, QThread *>> seen;
        qint64 reportNanoseconds = 0;
        driver->addObserver([&](const DriverCall &call) {
            seen << qMakePair(call.operation, QThread::currentThread());
            if (call.operation == u"PrintReport"_s)
                reportNanoseconds = call.nanoseconds;
        });
        driver->call(u"PrintReport"_s, qint16(3));
        QCOMPARE(seen.size(), 1); // at once
        QVERIFY2(reportNanoseconds >= 30'000'000, qPrintable(QString::number(reportNanoseconds)));

        std::thread other([driver] { driver->call(u"OpenDrawer"_s); });
        other.join();
        QCOMPARE(seen.size(), 1); // not on the other thread
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1), qMakePair(u"OpenDrawer"_s, QThread::currentThread()));
    }

    // One call at a time, first come first served: each caller's calls keep their order, none overlap.
    void oneCallAtATimeInOrder()
    {
        auto recording = std::make_shared<RecordingDriver>();
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        recording->setHandler(u"Item"_s, [&](QVariantList &) {
            if (++running > 1)
                overlapped = true;
            QThread::usleep(200);
            --running;
            return QVariant::fromValue(qint32(0));
        });
        auto driver = DriverThread::start([recording] { return recording; });
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([driver, t] {
                for (int i = 0; i < 25; ++i)
                    driver->call(u"Item"_s, qint32(t), qint32(i), QString(), qint32(0));
            });
        for (std::thread &c : callers)
            c.join();
        QVERIFY(!overlapped);
        QList<int> next(4, 0);
        for (const DriverCall &c : recording->calls()) {
            const int t = c.arguments.value(0).toInt();
            QCOMPARE(c.arguments.value(1).toInt(), next[t]++);
        }
        QCOMPARE(next, (QList<int>{25, 25, 25, 25}));
    }

    // A caller holding the thread has its calls run together: no other caller's call comes between.
    void exclusiveHoldKeepsCallsTogether()
    {
        auto recording = std::make_shared<RecordingDriver>();
        recording->setDelay(u"Item"_s, 1);
        auto driver = DriverThread::start([recording] { return recording; });
        CallNoise noise(driver);
        std::vector<std::thread> holders;
        for (int t = 1; t <= 2; ++t)
            holders.emplace_back([driver, t] {
                for (int r = 0; r < 5; ++r) {
                    DriverThread::Exclusive hold(*driver);
                    {
                        DriverThread::Exclusive again(*driver); // holds nest
                        driver->call(u"StartDocument"_s, qint32(t), qint32(1), QString(), QString());
                    }
                    for (int i = 0; i < 3; ++i)
                        driver->call(u"Item"_s, qint32(t), qint32(i), QString(), qint32(0));
                    driver->call(u"EndDocument"_s, qint32(t));
                }
            });
        for (std::thread &h : holders)
            h.join();
        noise.stop();
        // Every document's calls stand together: StartDocument, three items, EndDocument of one caller.
        const auto documents = documentsTogether(recording->calls());
        QVERIFY(documents);
        QCOMPARE(documents->size(), 10);
        QCOMPARE(documents->count(1), 5);
        QVERIFY(recording->operations().contains(u"GetDeviceInfo"_s));
    }

    // The main thread waits for a slow call in its event loop (a timer keeps firing, the waiter in
    // scope is told); a quick call is answered without it; Blocking keeps the event loop still.
    void mainThreadWaitsTurningItsEventLoop()
    {
        auto recording = std::make_shared<RecordingDriver>();
        recording->setDelay(u"PrintReport"_s, 250);
        auto driver = DriverThread::start([recording] { return recording; });
        CountingWaiter waiter;
        const CallWaiter::Scope scope(&waiter);
        QTimer ticker;
        int ticks = 0;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);

        QElapsedTimer took;
        took.start();
        QCOMPARE(driver->call(u"PrintReport"_s, qint16(3)), 0);
        QVERIFY(took.elapsed() >= 250);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QCOMPARE(waiter.started, 1);
        QCOMPARE(waiter.ended, 1);
        QCOMPARE(waiter.operation, u"PrintReport"_s);

        ticks = 0;
        {
            const CallWaiter::Blocking blocking;
            QVERIFY(!CallWaiter::mayTurnEventLoop());
            driver->call(u"PrintReport"_s, qint16(3));
        }
        QCOMPARE(ticks, 0);
        QCOMPARE(waiter.started, 1);
        QVERIFY(CallWaiter::mayTurnEventLoop());
    }

    // Work on the driver's thread that calls the driver again does not wait for itself.
    void callFromTheDriversOwnThread()
    {
        auto recording = std::make_shared<RecordingDriver>();
        std::weak_ptr<ThreadedDriver> self;
        recording->setHandler(u"InitDevice"_s, [&](QVariantList &) {
            if (auto d = self.lock())
                return QVariant::fromValue(qint32(d->call(u"GetDeviceInfo"_s, qint16(4)) + 7));
            return QVariant::fromValue(qint32(-1));
        });
        auto driver = DriverThread::start([recording] { return recording; });
        self = driver;
        QCOMPARE(driver->call(u"InitDevice"_s), 7);
        QCOMPARE(recording->operations(), (QStringList{u"InitDevice"_s, u"GetDeviceInfo"_s}));
    }

    // Posted work runs on the driver's thread in its turn, its calls with nothing between them; work that
    // throws leaves the thread working; work still posted when the last reference goes runs first.
    void postedWork()
    {
        std::atomic<QThread *> releasedOn{nullptr};
        auto recording = std::make_shared<ThreadNotingDriver>(releasedOn);
        recording->setDelay(u"Item"_s, 1);
        auto driver = DriverThread::start([recording] { return recording; });
        CallNoise noise(driver);
        std::atomic<int> ran{0};
        ThreadedDriver *d = driver.get();
        for (int r = 1; r <= 5; ++r) {
            driver->thread().post([d, r, &ran](DriverThread &) {
                d->call(u"StartDocument"_s, qint32(r), qint32(1), QString(), QString());
                for (int i = 0; i < 3; ++i)
                    d->call(u"Item"_s, qint32(r), qint32(i), QString(), qint32(0));
                d->call(u"EndDocument"_s, qint32(r));
                ++ran;
            });
            driver->thread().post([](DriverThread &) { throw DriverError(u"нарочно"_s); });
        }
        while (ran < 5)
            QThread::msleep(1);
        noise.stop();
        // Posted after everything else, and still run before the thread ends.
        driver->thread().post([d, &ran](DriverThread &) {
            d->call(u"CancelDocument"_s);
            ++ran;
        });
        QThread *driverThread = &driver->thread();
        driver.reset();
        QCOMPARE(ran.load(), 6);

        const QList<DriverCall> calls = recording->calls();
        QCOMPARE(calls.last().operation, u"CancelDocument"_s);
        // Each piece of work's calls together, in the order posted.
        QCOMPARE(documentsTogether(calls), std::optional<QList<int>>({1, 2, 3, 4, 5}));
        for (QThread *t : recording->calledOn)
            QCOMPARE(t, driverThread);
    }
};

QTEST_MAIN(tst_DriverThread)
#include "tst_driverthread.moc"
