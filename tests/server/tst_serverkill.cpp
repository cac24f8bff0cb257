// A server killed in the middle of a receipt sent with an idempotency key: at its next start it cancels the
// document it left open, and the retry prints the receipt exactly once.

#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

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
