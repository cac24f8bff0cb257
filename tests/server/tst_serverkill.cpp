// A server killed in the middle of a request sent with an idempotency key: at its next start it cancels the
// document a receipt left open, and the retry prints the receipt exactly once; calls the device made before
// the kill are never made again by the retry.

#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Waits (a minute at most) until the tape after `before` shows `text`.
bool waitForTape(ServerProcess &server, qsizetype before, const QString &text)
{
    QElapsedTimer waited;
    waited.start();
    while (!server.tape().mid(before).contains(text)) {
        if (waited.elapsed() > 60000)
            return false;
        QThread::usleep(200);
    }
    return true;
}

// A sale receipt opened through /calls (the shift too, when it is not).
void openDocument(ServerProcess &server)
{
    server.call(u"StartSession"_s, {u"s:Кассир1"_s, u"i4:1"_s});
    QCOMPARE(server.call(u"StartDocument"_s, {u"i4:1"_s, u"i2:1"_s, u"s:1"_s, u"s:Кассир2"_s})
                 .value(u"result"_s)
                 .toString(),
             u"i4:0"_s);
}

QJsonObject item(const QString &name)
{
    return {{u"op"_s, u"Item"_s},
            {u"args"_s, QJsonArray{u"i4:1000"_s, u"i4:100"_s, u"s:"_s + name, u"i4:0"_s}}};
}

QByteArray calls(const QJsonArray &list)
{
    return QJsonDocument(QJsonObject{{u"calls"_s, list}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestServerKill : public QObject
{
    Q_OBJECT

private slots:
    void killedMidReceiptThenRetried()
    {
        ServerProcess server;
        server.prepare();
        QVERIFY(server.start());
        int interrupted = 0;
        for (int attempt = 0; attempt < 6 && interrupted < 2; ++attempt) {
            const QString tag = u"kill%1"_s.arg(attempt);
            const QByteArray key = "receipt-" + tag.toLatin1();
            const QByteArray body = QJsonDocument(saleReceipt(tag, 150, 100)).toJson(QJsonDocument::Compact);
            const qsizetype before = server.tape().size();
            // The first try: the server is killed once the receipt's first positions are on the tape.
            std::thread first([&] {
                server.request("POST", "/api/v1/receipts", body, {{"Idempotency-Key", key}});
            });
            QElapsedTimer waited;
            waited.start();
            while (!server.tape().mid(before).contains(tag + u"-2 "_s) && waited.elapsed() < 60000)
                QThread::usleep(200);
            server.kill();
            first.join();
            const bool cut = !server.tape().mid(before).contains(u"ИТОГ"_s);
            interrupted += cut;

            QVERIFY(server.start());
            const auto retry = server.request("POST", "/api/v1/receipts", body, {{"Idempotency-Key", key}});
            QVERIFY2(retry.status == 201, retry.response.body.constData());
            const QString printed = server.tape().mid(before);
            // Exactly one whole receipt of these positions: the last one printed once, one total.
            QCOMPARE(printed.count(tag + u"-149 "_s), 1);
            QCOMPARE(printed.count(u"ИТОГ"_s), 1);
            if (cut)
                QVERIFY(printed.contains(u"ЧЕК АННУЛИРОВАН"_s)); // the interrupted one was cancelled
            const auto again = server.request("POST", "/api/v1/receipts", body, {{"Idempotency-Key", key}});
            QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
            QCOMPARE(again.json, retry.json);
            QVERIFY(server.request("GET", "/api/v1/status").json.value(u"document"_s).isNull());
        }
        QVERIFY2(interrupted > 0, "the server was never killed in the middle of a receipt");
        QCOMPARE(server.stop(), 0);
    }

    // One request of many calls killed after the device made some of them, before its answer: its retry is
    // answered 409 (whether the calls were made is not known) and makes none of them again.
    void killedMidCallsThenRetried()
    {
        ServerProcess server;
        server.prepare();
        QVERIFY(server.start());
        int interrupted = 0;
        for (int attempt = 0; attempt < 3 && interrupted == 0; ++attempt) {
            openDocument(server);
            const QString tag = u"batch%1"_s.arg(attempt);
            QJsonArray list;
            for (int i = 0; i < 600; ++i)
                list << item(u"%1-%2"_s.arg(tag).arg(i));
            const QByteArray body = calls(list);
            const QByteArray key = tag.toLatin1();
            const qsizetype before = server.tape().size();
            std::thread first([&] {
                server.request("POST", "/api/v1/calls", body, {{"Idempotency-Key", key}});
            });
            QVERIFY(waitForTape(server, before, tag + u"-2 "_s));
            server.kill();
            first.join();
            QVERIFY(server.start());
            // The tape as the registrar kept it (a line it had not committed is gone at its next start).
            const QString printed = server.tape().mid(before);
            const auto retry = server.request("POST", "/api/v1/calls", body, {{"Idempotency-Key", key}});
            if (!printed.contains(tag + u"-599 "_s)) {
                ++interrupted;
                QCOMPARE(retry.status, 409);
                QVERIFY(retry.json.value(u"error"_s).toString().contains(u"неизвестно"_s));
                QCOMPARE(server.tape().mid(before), printed); // nothing made again
                // Sent once more, the same answer from the record.
                const auto again = server.request("POST", "/api/v1/calls", body, {{"Idempotency-Key", key}});
                QCOMPARE(again.status, 409);
                QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
            }
            for (int i = 0; i < 600; ++i)
                QVERIFY2(printed.count(u"%1-%2 "_s.arg(tag).arg(i)) <= 1,
                         qPrintable(u"%1-%2"_s.arg(tag).arg(i)));
            QCOMPARE(server.request("POST", "/api/v1/reset").status, 200);
        }
        QVERIFY2(interrupted > 0, "the server was never killed in the middle of the calls");
        QCOMPARE(server.stop(), 0);
    }

    // Calls sent one by one, each with a key of its own, and the server killed at some moment among them:
    // the last one sent, retried with its key after the restart, is made at most once, whether the kill
    // came before the device made it, after, or after its answer. Its key is recorded before the device is
    // called, so a call the device made is never made again.
    void killedAmongCallsThenRetried()
    {
        ServerProcess server;
        server.prepare();
        QVERIFY(server.start());
        for (int round = 0; round < 8; ++round) {
            openDocument(server);
            auto name = [round](int n) { return u"r%1-%2"_s.arg(round).arg(n); };
            auto key = [round](int n) {
                return "single-" + QByteArray::number(round) + '-' + QByteArray::number(n);
            };
            const qsizetype before = server.tape().size();
            std::atomic<int> sent{-1};
            std::thread till([&] {
                HttpClient client{QUrl(server.url())};
                for (int n = 0;; ++n) {
                    sent = n;
                    if (server
                            .request(client, "POST", "/api/v1/calls", calls({item(name(n))}),
                                     {{"Idempotency-Key", key(n)}})
                            .status != 200)
                        break;
                }
            });
            QVERIFY(waitForTape(server, before, name(8 + 5 * round) + u' '));
            server.kill();
            till.join();
            const int last = sent;
            QVERIFY(server.start());
            const auto retry = server.request("POST", "/api/v1/calls", calls({item(name(last))}),
                                              {{"Idempotency-Key", key(last)}});
            QVERIFY2(retry.status == 200 || retry.status == 409, retry.response.body.constData());
            const QString printed = server.tape().mid(before);
            for (int n = 0; n <= last; ++n) {
                const qsizetype count = printed.count(name(n) + u' ');
                QVERIFY2(count <= 1, qPrintable(u"%1 printed %2 times"_s.arg(name(n)).arg(count)));
                if (n < last || retry.status == 200)
                    QCOMPARE(count, 1); // answered: made once
            }
            QCOMPARE(server.request("POST", "/api/v1/reset").status, 200);
        }
        QCOMPARE(server.stop(), 0);
    }

    // A receipt without a key left open by a kill is cancelled at the next start, so the next receipt goes.
    void unkeyedReceiptLeftOpen()
    {
        ServerProcess server;
        server.prepare();
        QVERIFY(server.start());
        const QByteArray body =
            QJsonDocument(saleReceipt(u"nokey"_s, 150, 100)).toJson(QJsonDocument::Compact);
        const qsizetype before = server.tape().size();
        std::thread first([&] { server.request("POST", "/api/v1/receipts", body); });
        QElapsedTimer waited;
        waited.start();
        while (!server.tape().mid(before).contains(u"nokey-2 "_s) && waited.elapsed() < 60000)
            QThread::usleep(200);
        server.kill();
        first.join();
        QVERIFY(server.start());
        QVERIFY(server.request("GET", "/api/v1/status").json.value(u"document"_s).isNull());
        QCOMPARE(
            server.request("POST", "/api/v1/receipts", QJsonDocument(saleReceipt(u"next"_s)).toJson()).status,
            201);
        QCOMPARE(server.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerKill)
#include "tst_serverkill.moc"
