// tarvik-server over HTTP, on a real server and the simulated registrar: who may call it, what it refuses
// before anything reaches the registrar, idempotency keys, the device's lease, the documents of every kind.

#include "ServerProcess.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

// All slots share one server, with till-1's token as the default. Checks take the tape length
// before a request and read only what was printed after it. Device state (open shift, drawer cash,
// closed shifts, options) carries from slot to slot, so the slots depend on running in order.
class TestServer : public QObject
{
    Q_OBJECT

    ServerProcess server;

    // Everything the registrar has printed since `before` (a length of the tape).
    QString printedSince(qsizetype before) { return server.tape().mid(before); }

private slots:
    void initTestCase()
    {
        // The tokens list holds a comment line, then "token name" pairs: the first token is
        // till-1, the second till-2, which later slots use as another client. The comparison below
        // shows the first listed token becomes the default.
        server.prepare("# two clients\n0123456789abcdef0123456789abcdef "
                       "till-1\nfedcba9876543210fedcba9876543210 till-2\n");
        QVERIFY(server.start());
        QCOMPARE(server.token, QByteArray("0123456789abcdef0123456789abcdef"));
    }

    void authentication_data()
    {
        // The rejected rows are: no header, a token differing from the first in its last
        // character, the right token under Basic, and Bearer with nothing after it. The last row
        // writes the scheme in lowercase and must still be accepted.
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << QByteArray() << 401;
        QTest::newRow("wrong token") << QByteArray("Bearer 0123456789abcdef0123456789abcdee") << 401;
        QTest::newRow("token as basic") << QByteArray("Basic 0123456789abcdef0123456789abcdef") << 401;
        QTest::newRow("empty bearer") << QByteArray("Bearer ") << 401;
        QTest::newRow("first token") << QByteArray("Bearer 0123456789abcdef0123456789abcdef") << 201;
        QTest::newRow("second token") << QByteArray("bearer fedcba9876543210fedcba9876543210") << 201;
    }
    void authentication()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        const qsizetype before = server.tape().size();
        QList<QPair<QByteArray, QByteArray>> headers;
        // The "none" row sends no Authorization header at all, rather than an empty one.
        if (!authorization.isEmpty())
            headers.append(qMakePair(QByteArray("Authorization"), authorization));
        const auto a = server.request("POST", "/api/v1/receipts",
                                      QJsonDocument(saleReceipt(u"auth"_s)).toJson(), headers, QByteArray());
        QCOMPARE(a.status, status);
        if (status == 401) {
            QVERIFY(a.json.value(u"error"_s).isString());
            // Every refusal must carry a WWW-Authenticate header and a string "error". The empty
            // tape slice shows nothing reached the registrar.
            QVERIFY(!a.response.header("www-authenticate").isEmpty());
            QCOMPARE(printedSince(before), QString()); // nothing called
        } else {
            // Success is detected by the receipt's first position, tagged "auth", appearing on the
            // tape.
            QVERIFY(printedSince(before).contains(u"auth-0"_s));
        }
    }

    // Refused before anything reaches the registrar: 400 with {"error": ...} (or the status of the row),
    // nothing printed, and the server goes on.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Receipt rows derive from this valid sale by a single textual replace, so each differs
        // from an accepted receipt in one field only.
        const QByteArray sale =
            R"({"kind":1,"items":[{"name":"x","quantity":1000,"price":100}],"payments":[{"amount":100}]})";
        QTest::newRow("malformed JSON")
            << QByteArray("POST") << QByteArray("/api/v1/receipts") << QByteArray("{\"kind\":1,") << 400;
        QTest::newRow("not an object")
            << QByteArray("POST") << QByteArray("/api/v1/calls") << QByteArray("[1,2]") << 400;
        QTest::newRow("no calls") << QByteArray("POST") << QByteArray("/api/v1/calls")
                                  << QByteArray("{\"calls\":[]}") << 400;
        // 70000 exceeds the 16-bit signed maximum of 32767, so the "i2:" prefix limits the value
        // as well as naming the type.
        QTest::newRow("i2 out of range")
            << QByteArray("POST") << QByteArray("/api/v1/calls")
            << QByteArray(R"({"calls":[{"op":"PrintReport","args":["i2:70000"]}]})") << 400;
        QTest::newRow("unknown type")
            << QByteArray("POST") << QByteArray("/api/v1/calls")
            << QByteArray(R"({"calls":[{"op":"PrintReport","args":["x:1"]}]})") << 400;
        // The bad argument sits in the second call after a valid EndDocument. The empty tape then
        // shows the whole batch is checked before the first call runs.
        QTest::newRow("not a number")
            << QByteArray("POST") << QByteArray("/api/v1/calls")
            << QByteArray(R"({"calls":[{"op":"EndDocument"},{"op":"PrintReport","args":["i4:abc"]}]})")
            << 400;
        QTest::newRow("argument not a string")
            << QByteArray("POST") << QByteArray("/api/v1/calls")
            << QByteArray(R"({"calls":[{"op":"PrintReport","args":[1]}]})") << 400;
        QTest::newRow("bad operation name") << QByteArray("POST") << QByteArray("/api/v1/calls")
                                            << QByteArray(R"({"calls":[{"op":"Print Report"}]})") << 400;
        QTest::newRow("no kind") << QByteArray("POST") << QByteArray("/api/v1/receipts")
                                 << QByteArray(R"({"items":[]})") << 400;
        QTest::newRow("kind 10") << QByteArray("POST") << QByteArray("/api/v1/receipts")
                                 << QByteArray(sale).replace("\"kind\":1", "\"kind\":10") << 400;
        QTest::newRow("quantity as text")
            << QByteArray("POST") << QByteArray("/api/v1/receipts")
            << QByteArray(sale).replace("\"quantity\":1000", "\"quantity\":\"1000\"") << 400;
        QTest::newRow("fractional price")
            << QByteArray("POST") << QByteArray("/api/v1/receipts")
            << QByteArray(sale).replace("\"price\":100", "\"price\":100.5") << 400;
        // 4294967296 is 2^32, one past the largest 32-bit unsigned value, so it is out of range
        // whether price is read as signed or unsigned.
        QTest::newRow("price over 32 bits")
            << QByteArray("POST") << QByteArray("/api/v1/receipts")
            << QByteArray(sale).replace("\"price\":100", "\"price\":4294967296") << 400;
        QTest::newRow("unknown field")
            << QByteArray("POST") << QByteArray("/api/v1/receipts")
            << QByteArray(sale).replace("\"kind\":1", "\"kind\":1,\"kindd\":1") << 400;
        // Kind 4 is a cash-in, which carries only payments, so the base sale's items make this
        // body invalid.
        QTest::newRow("positions in a cash-in")
            << QByteArray("POST") << QByteArray("/api/v1/receipts")
            << QByteArray(sale).replace("\"kind\":1", "\"kind\":4") << 400;
        QTest::newRow("report clerk not text")
            << QByteArray("POST") << QByteArray("/api/v1/reports/x") << QByteArray(R"({"clerk":1})") << 400;
        // The body is the valid sale. The 400 comes only from the 300-byte Idempotency-Key that
        // badInput adds for this data tag.
        QTest::newRow("bad key") << QByteArray("POST") << QByteArray("/api/v1/receipts") << sale << 400;
        QTest::newRow("unknown route")
            << QByteArray("GET") << QByteArray("/api/v1/nothing") << QByteArray() << 404;
        QTest::newRow("wrong method")
            << QByteArray("GET") << QByteArray("/api/v1/receipts") << QByteArray() << 405;
        QTest::newRow("bad tape offset")
            << QByteArray("GET") << QByteArray("/api/v1/tape?offset=x") << QByteArray() << 400;
    }
    void badInput()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const qsizetype before = server.tape().size();
        QList<QPair<QByteArray, QByteArray>> headers;
        // This is matched on the row's data tag, so renaming the "bad key" row would send the
        // valid sale without the long key.
        if (QByteArray(QTest::currentDataTag()) == "bad key")
            headers.append(qMakePair(QByteArray("Idempotency-Key"), QByteArray(300, 'k')));
        const auto a = server.request(method, target, body, headers);
        QCOMPARE(a.status, status);
        // Even 404 and 405 answers must carry a non-empty "error" string; the raw body is printed
        // if one does not.
        QVERIFY2(!a.json.value(u"error"_s).toString().isEmpty(), a.response.body.constData());
        QCOMPARE(printedSince(before), QString());
        // A status request after every refusal shows the server kept serving.
        QCOMPARE(server.request("GET", "/api/v1/status").status, 200);
    }

    // Over 1 MB: 413 at once (from the declared length, before the body is sent), the connection closed.
    void oversizeBody()
    {
        // 1100 × 1024 bytes inside a string argument keep the JSON well formed, so size alone can
        // cause the 413.
        QByteArray big =
            "{\"calls\":[{\"op\":\"GetDeviceInfo\",\"args\":[\"s:" + QByteArray(1100 * 1024, 'a') + "\"]}]}";
        const auto a = server.request("POST", "/api/v1/calls", big);
        QCOMPARE(a.status, 413);
        // Declared small and sent large: counted as it comes.
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, server.port);
        QVERIFY(socket.waitForConnected(10000));
        // With chunked encoding no length is declared, so the server can only refuse by counting
        // bytes as chunks arrive.
        socket.write(
            "POST /api/v1/calls HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nAuthorization: Bearer " +
            server.token + "\r\n\r\n");
        // Each chunk is a hex size line ("10000" for 65536 bytes), the data and CRLF. Forty of
        // them make 2.5 MiB, well past 1 MB.
        const QByteArray chunk =
            QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'b') + "\r\n";
        // Writing stops early once the server closes the connection after its 413.
        for (int i = 0; i < 40 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(chunk);
            socket.waitForBytesWritten(1000);
        }
        QByteArray answer;
        // This reads until five seconds pass with nothing new, then takes whatever is still
        // buffered after the close.
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(100).constData());
        QCOMPARE(server.request("GET", "/api/v1/status").status, 200);
    }

    void localFilesRefused_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("args");
        // Each operation names a file on the server's machine. The last row writes the name in
        // lowercase to show the refusal ignores case.
        QTest::newRow("SetLogFile") << u"SetLogFile"_s << QStringList{u"i4:2"_s, u"s:/tmp/x.log"_s};
        QTest::newRow("LoadImage") << u"LoadImage"_s << QStringList{u"i2:1"_s, u"s:/etc/passwd"_s};
        QTest::newRow("LoadImages, any case") << u"loadimages"_s << QStringList{u"s:a"_s, u"s:b"_s, u"s:c"_s};
    }
    void localFilesRefused()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, args);
        int status = 0;
        server.call(op, args, &status);
        // Only the HTTP status is checked: 403 for every row, whatever the arguments.
        QCOMPARE(status, 403);
    }

    void documentsOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        // The total is the document's sum and change is what payments exceed it by. Quantities are
        // in thousandths: in "1 sale", 1000 × 4500 / 1000 + 2000 × 6000 / 1000 = 16500, and 20000
        // paid leaves 3500.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("change");
        QTest::newRow("1 sale")
            << QByteArray(
                   R"({"kind":1,"items":[{"name":"Хлеб","quantity":1000,"price":4500,"tax":0,"section":1},
            {"name":"Молоко","quantity":2000,"price":6000,"section":2}],"text":["Спасибо"],"payments":[{"type":8,"amount":20000}]})")
            << u"ПРОДАЖА"_s << 16500 << 3500;
        // A cash-in's total is its payment, and it gives no change.
        QTest::newRow("4 cash-in") << QByteArray(R"({"kind":4,"payments":[{"amount":100000}]})")
                                   << u"ВНЕСЕНИЕ"_s << 100000 << 0;
        QTest::newRow("2 annulment")
            << QByteArray(
                   R"({"kind":2,"items":[{"name":"Хлеб","quantity":1000,"price":4500}],"payments":[{"amount":4500}]})")
            << u"АННУЛИРОВАНИЕ"_s << 4500 << 0;
        QTest::newRow("3 text") << QByteArray(R"({"kind":3,"text":["Первая строка","Вторая строка"]})")
                                << u"ТЕКСТОВЫЙ ДОКУМЕНТ"_s << 0 << 0;
        QTest::newRow("5 cash-out") << QByteArray(R"({"kind":5,"payments":[{"amount":1000}]})")
                                    << u"ВЫПЛАТА"_s << 1000 << 0;
        QTest::newRow("6 return payment")
            << QByteArray(R"({"kind":6,"payments":[{"amount":700}]})") << u"ВОЗВРАТ"_s << 700 << 0;
        QTest::newRow("7 text without a number")
            << QByteArray(R"({"kind":7,"text":["Без номера"]})") << u"ТЕКСТ"_s << 0 << 0;
        QTest::newRow("8 purchase")
            << QByteArray(
                   R"({"kind":8,"items":[{"name":"Сырьё","quantity":3000,"price":1000,"section":3}],"payments":[{"amount":3000}]})")
            << u"ПОКУПКА"_s << 3000 << 0;
        QTest::newRow("9 purchase return")
            << QByteArray(
                   R"({"kind":9,"items":[{"name":"Сырьё","quantity":1000,"price":1000}],"payments":[{"amount":1000}]})")
            << u"ВОЗВРАТ ПОКУПКИ"_s << 1000 << 0;
    }
    void documentsOfEveryKind()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(int, total);
        QFETCH(int, change);
        // Only the purchase row sets the option. The purchase-return row runs after it and relies
        // on the option still being on.
        if (title == u"ПОКУПКА"_s) {
            // Purchases need the device's purchase mode.
            QCOMPARE(server.call(u"SetDeviceOpt"_s, {u"i2:46"_s, u"i4:1"_s}).value(u"result"_s).toString(),
                     u"i4:0"_s);
        }
        const qsizetype before = server.tape().size();
        const auto a = server.request("POST", "/api/v1/receipts", body);
        QVERIFY2(a.status == 201, a.response.body.constData());
        QCOMPARE(a.json.value(u"total"_s).toInt(), total);
        QCOMPARE(a.json.value(u"change"_s).toInt(), change);
        const QString printed = printedSince(before);
        // The first alternative wants the title alone on a line with its middle near column 24.
        // For a 7-letter title, rightJustified(24 + 3) pads it to 27 characters. The second
        // alternative accepts the title anywhere.
        QVERIFY2(printed.contains(u"\n"_s + QString(title).rightJustified(24 + title.size() / 2) + u"\n"_s) ||
                     printed.contains(title),
                 qPrintable(printed));
        // The cancellation line seen in refusalCancelsTheDocument must not appear for an accepted
        // document.
        QVERIFY(!printed.contains(u"ЧЕК АННУЛИРОВАН"_s));
        const auto status = server.request("GET", "/api/v1/status");
        QVERIFY(status.json.value(u"document"_s).isNull()); // nothing left open
    }

    void drawerCashInStatus()
    {
        // The check is relative to the starting drawer cash, so earlier cash-ins do not matter:
        // +12345 in, then 345 out, leaves before + 12000.
        const qint64 before =
            server.request("GET", "/api/v1/status").json.value(u"drawer_cash"_s).toInteger();
        QCOMPARE(
            server.request("POST", "/api/v1/receipts", R"({"kind":4,"payments":[{"amount":12345}]})").status,
            201);
        QCOMPARE(server.request("GET", "/api/v1/status").json.value(u"drawer_cash"_s).toInteger(),
                 before + 12345);
        QCOMPARE(
            server.request("POST", "/api/v1/receipts", R"({"kind":5,"payments":[{"amount":345}]})").status,
            201);
        QCOMPARE(server.request("GET", "/api/v1/status").json.value(u"drawer_cash"_s).toInteger(),
                 before + 12000);
    }

    // A refused position: 422 with the device's code and text, the operation and its index; the document
    // cancelled, nothing left open.
    void refusalCancelsTheDocument()
    {
        const qsizetype before = server.tape().size();
        // The second item has quantity 0, which the device refuses with code 7. The expected index
        // 1 is that item's zero-based place in "items".
        const auto a = server.request(
            "POST", "/api/v1/receipts",
            R"({"kind":1,"items":[{"name":"a","quantity":1000,"price":100},{"name":"b","quantity":0,"price":100}],"payments":[{"amount":200}]})");
        QCOMPARE(a.status, 422);
        const QJsonObject error = a.json.value(u"error"_s).toObject();
        QCOMPARE(error.value(u"op"_s).toString(), u"Item"_s);
        QCOMPARE(error.value(u"index"_s).toInt(), 1);
        QCOMPARE(error.value(u"code"_s).toInt(), 7);
        QVERIFY(!error.value(u"comment"_s).toString().isEmpty());
        QVERIFY(a.json.value(u"cancelled"_s).toBool());
        // The cancellation must be printed on the tape as well as flagged with "cancelled" in the
        // answer.
        QVERIFY(printedSince(before).contains(u"ЧЕК АННУЛИРОВАН"_s));
        QVERIFY(server.request("GET", "/api/v1/status").json.value(u"document"_s).isNull());
        // A refused payment too (a card payment beyond the total gives no change).
        const auto b = server.request(
            "POST", "/api/v1/receipts",
            R"({"kind":1,"items":[{"name":"a","quantity":1000,"price":100}],"payments":[{"type":1,"amount":500}]})");
        // A card payment (type 1) of 500 against a total of 1000 × 100 / 1000 = 100 is refused at
        // Tender2, and no document stays open.
        QCOMPARE(b.status, 422);
        QCOMPARE(b.json.value(u"error"_s).toObject().value(u"op"_s).toString(), u"Tender2"_s);
        QVERIFY(server.request("GET", "/api/v1/status").json.value(u"document"_s).isNull());
    }

    void retriedKey_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("status");
        // Receipts answer 201 and calls 200. The tags differ, so the rows' keys and tape counts
        // never collide.
        QTest::newRow("receipt") << QByteArray("/api/v1/receipts") << u"retried"_s << 201;
        QTest::newRow("calls") << QByteArray("/api/v1/calls") << u"retried-calls"_s << 200;
    }

    // A request retried with its key is answered from the record and makes nothing again.
    void retriedKey()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, tag);
        QFETCH(int, status);
        // A whole receipt, or a sale position in a document opened and cancelled through /calls.
        auto body = [&path](const QString &tag) {
            // Both bodies print exactly one position named tag-0, so counting it on the tape
            // counts executions on either route.
            if (path.endsWith("receipts"))
                return QJsonDocument(saleReceipt(tag)).toJson(QJsonDocument::Compact);
            auto call = [](const QString &op, const QStringList &args) {
                return QJsonObject{{u"op"_s, op}, {u"args"_s, QJsonArray::fromStringList(args)}};
            };
            const QJsonArray calls{
                call(u"StartDocument"_s, {u"i4:1"_s, u"i2:1"_s, u"s:1"_s, u"s:Кассир2"_s}),
                call(u"Item"_s, {u"i4:1000"_s, u"i4:100"_s, u"s:"_s + tag + u"-0"_s, u"i4:0"_s}),
                call(u"CancelDocument"_s, {})};
            return QJsonDocument(QJsonObject{{u"calls"_s, calls}}).toJson(QJsonDocument::Compact);
        };
        // The key is the tag plus "-1", for example "retried-1".
        const QByteArray key = tag.toLatin1() + "-1";
        const qsizetype before = server.tape().size();
        const auto first = server.request("POST", path, body(tag), {{"Idempotency-Key", key}});
        QCOMPARE(first.status, status);
        QVERIFY(first.response.header("idempotent-replayed").isEmpty());
        const auto again = server.request("POST", path, body(tag), {{"Idempotency-Key", key}});
        QCOMPARE(again.status, status);
        QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
        // The replay must equal the first answer as parsed JSON, and the tape count of 1 shows
        // nothing ran twice.
        QCOMPARE(again.json, first.json);
        QCOMPARE(printedSince(before).count(tag + u"-0"_s), 1);
        // The same key with another body.
        const auto other = server.request("POST", path, body(tag + u"-other"_s), {{"Idempotency-Key", key}});
        // The same key with a changed body is refused with 422, and that body's position never
        // reaches the tape.
        QCOMPARE(other.status, 422);
        QVERIFY(!printedSince(before).contains(tag + u"-other"_s));
        // Keys are the client's own: another token's same key is another request.
        const auto theirs = server.request("POST", path, body(tag), {{"Idempotency-Key", key}},
                                           QByteArray("fedcba9876543210fedcba9876543210"));
        // Under till-2's token the same key is new, so the request runs again and the count
        // reaches 2.
        QCOMPARE(theirs.status, status);
        QVERIFY(theirs.response.header("idempotent-replayed").isEmpty());
        QCOMPARE(printedSince(before).count(tag + u"-0"_s), 2);
    }

    // A retry sent while the first is still running waits for it and gets its answer.
    void retryWhileRunning()
    {
        // Sixty positions keep the first request running while the other three arrive; position 59
        // is the last, so one tape hit means one execution.
        const QByteArray body =
            QJsonDocument(saleReceipt(u"concurrent-retry"_s, 60)).toJson(QJsonDocument::Compact);
        const qsizetype before = server.tape().size();
        ServerProcess::Answer answers[4];
        std::vector<std::thread> threads;
        // Each thread writes only the array element its loop reference names.
        for (auto &answer : answers)
            threads.emplace_back([&] {
                answer = server.request("POST", "/api/v1/receipts", body, {{"Idempotency-Key", "long-sale"}});
            });
        for (auto &t : threads)
            t.join();
        int replayed = 0;
        for (const auto &a : answers) {
            QCOMPARE(a.status, 201);
            QCOMPARE(a.json, answers[0].json);
            replayed += a.response.header("idempotent-replayed") == "true";
        }
        // Exactly one of the four ran and three were replays. Which one ran is not fixed, so
        // answers[0] may be either kind.
        QCOMPARE(replayed, 3);
        QCOMPARE(printedSince(before).count(u"concurrent-retry-59"_s), 1);
    }

    // An information call sent with a key is recorded with its answer: sent again, it is answered from the
    // record; the same key with another call is refused.
    void informationCallRetried()
    {
        // Only the GetDeviceInfo number varies, so 201 and 102 give the same call with different
        // arguments under one key.
        auto body = [](int info) {
            return QJsonDocument(
                       QJsonObject{{u"calls"_s,
                                    QJsonArray{QJsonObject{{u"op"_s, u"GetDeviceInfo"_s},
                                                           {u"args"_s, QJsonArray{u"i2:%1"_s.arg(info)}}}}}})
                .toJson(QJsonDocument::Compact);
        };
        const auto first =
            server.request("POST", "/api/v1/calls", body(201), {{"Idempotency-Key", "info-1"}});
        QCOMPARE(first.status, 200);
        QVERIFY(first.response.header("idempotent-replayed").isEmpty());
        const auto again =
            server.request("POST", "/api/v1/calls", body(201), {{"Idempotency-Key", "info-1"}});
        QCOMPARE(again.status, 200);
        QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
        QCOMPARE(again.json, first.json);
        const auto other =
            server.request("POST", "/api/v1/calls", body(102), {{"Idempotency-Key", "info-1"}});
        // A different argument under the same key is refused with 422, just as a changed receipt
        // body is.
        QCOMPARE(other.status, 422);
    }

    void keyBoundToARun_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("thisRun");    // the key names this run of the server, or another
        QTest::addColumn<bool>("knownFirst"); // the key was used in this run before, without naming a run
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("printed");
        // Rows name the current run or a foreign one. The last row first sends the key with no run
        // header, so this run already holds its record.
        QTest::newRow("calls, this run") << QByteArray("/api/v1/calls") << true << false << 200 << 1;
        QTest::newRow("receipt, this run") << QByteArray("/api/v1/receipts") << true << false << 201 << 1;
        QTest::newRow("calls, another run") << QByteArray("/api/v1/calls") << false << false << 409 << 0;
        // A receipt's key is on the disk before anything is printed: one this run does not know was never
        // printed, whatever run the request names.
        QTest::newRow("receipt, another run") << QByteArray("/api/v1/receipts") << false << false << 201 << 1;
        QTest::newRow("calls, another run, key known")
            << QByteArray("/api/v1/calls") << false << true << 200 << 1;
    }

    // A key sent with the run of the server it was sent to: this run makes it once; a key of another run
    // is answered from its record when this run knows it, and otherwise refused with nothing called.
    void keyBoundToARun()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, thisRun);
        QFETCH(bool, knownFirst);
        QFETCH(int, status);
        QFETCH(int, printed);
        // The static counter persists across data rows, giving each row a fresh tag ("bound1",
        // "bound2", …) and so a fresh key.
        static int row = 0;
        const QString tag = u"bound%1"_s.arg(++row);
        // A shift for the documents: opened now, or open already.
        const QString shift =
            server.call(u"StartSession"_s, {u"s:Кассир1"_s, u"i4:1"_s}).value(u"result"_s).toString();
        // StartDocument in the calls body needs an open shift, so either answer is fine.
        QVERIFY2(shift == u"i4:0"_s || shift == u"i4:10"_s, qPrintable(shift));
        QByteArray body;
        if (path.endsWith("receipts")) {
            body = QJsonDocument(saleReceipt(tag)).toJson(QJsonDocument::Compact);
        } else {
            auto call = [](const QString &op, const QStringList &args) {
                return QJsonObject{{u"op"_s, op}, {u"args"_s, QJsonArray::fromStringList(args)}};
            };
            body =
                QJsonDocument(
                    QJsonObject{{u"calls"_s, QJsonArray{call(u"StartDocument"_s, {u"i4:1"_s, u"i2:1"_s,
                                                                                  u"s:1"_s, u"s:Кассир2"_s}),
                                                        call(u"Item"_s, {u"i4:1000"_s, u"i4:100"_s,
                                                                         u"s:"_s + tag + u"-0"_s, u"i4:0"_s}),
                                                        call(u"CancelDocument"_s, {})}}})
                    .toJson(QJsonDocument::Compact);
        }
        // Every answer names the run; it stays the same while the server runs.
        const QByteArray run = server.request("GET", "/api/v1/status").response.header("tarvik-server-run");
        // fromHex then toHex yields lowercase hex, so equality proves the run is exactly 32
        // lowercase hex digits.
        QCOMPARE(run.size(), 32);
        QVERIFY(QByteArray::fromHex(run).toHex() == run);
        // A foreign run is named with a fixed 32-digit value that the real run is not expected to
        // equal.
        const QByteArray named = thisRun ? run : QByteArray("0123456789abcdef0123456789abcdef");
        const QByteArray key = tag.toLatin1();
        const qsizetype before = server.tape().size();
        std::optional<ServerProcess::Answer> known;
        if (knownFirst)
            known = server.request("POST", path, body, {{"Idempotency-Key", key}});
        const auto first =
            server.request("POST", path, body, {{"Idempotency-Key", key}, {"Tarvik-Server-Run", named}});
        QCOMPARE(first.status, status);
        QCOMPARE(first.response.header("tarvik-server-run"), run);
        // "restarted" is true exactly when the request is refused with 409.
        QCOMPARE(first.json.value(u"restarted"_s).toBool(), status == 409);
        if (known) {
            QCOMPARE(first.response.header("idempotent-replayed"), QByteArray("true"));
            QCOMPARE(first.json, known->json);
        }
        // Sent again the same way: answered from the record, or refused again.
        const auto again =
            server.request("POST", path, body, {{"Idempotency-Key", key}, {"Tarvik-Server-Run", named}});
        QCOMPARE(again.status, status);
        // A 409 is refused again rather than replayed, so it carries no replay header to check.
        if (status != 409)
            QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
        const QString tape = printedSince(before);
        // The printed column is 1 when the work ran once, including the known row's earlier
        // request, and 0 when refused.
        QCOMPARE(tape.count(tag + u"-0"_s), printed);
    }

    // A document opened through /calls holds the device for its client: another client's document
    // commands get 423 naming the holder; information calls still go through.
    void lease()
    {
        const QByteArray other = "fedcba9876543210fedcba9876543210";
        // The default token (till-1) opens the document and so holds the lease.
        QCOMPARE(server.call(u"StartDocument"_s, {u"i4:1"_s, u"i2:1"_s, u"s:1"_s, u"s:Кассир2"_s})
                     .value(u"result"_s)
                     .toString(),
                 u"i4:0"_s);
        const QByteArray item = R"({"calls":[{"op":"Item","args":["i4:1000","i4:100","s:чужой","i4:0"]}]})";
        auto theirs = server.request("POST", "/api/v1/calls", item, {}, other);
        // Item, a whole receipt and reset from till-2 all get 423, and the answer names the
        // holder.
        QCOMPARE(theirs.status, 423);
        QCOMPARE(theirs.json.value(u"holder"_s).toString(), u"till-1"_s);
        QCOMPARE(
            server.request("POST", "/api/v1/receipts", QJsonDocument(saleReceipt(u"x"_s)).toJson(), {}, other)
                .status,
            423);
        QCOMPARE(server.request("POST", "/api/v1/reset", {}, {}, other).status, 423);
        const auto info = server.request(
            "POST", "/api/v1/calls", R"({"calls":[{"op":"GetDeviceInfo","args":["i2:102"]}]})", {}, other);
        QCOMPARE(info.status, 200);
        // Information calls still pass, and GetDeviceInfo 102 answers i4:1 while the document is
        // open.
        QCOMPARE(info.json.value(u"results"_s).toArray().first().toObject().value(u"result"_s).toString(),
                 u"i4:1"_s);
        // The holder's own receipt does not continue its open document.
        const auto own =
            server.request("POST", "/api/v1/receipts", QJsonDocument(saleReceipt(u"own"_s)).toJson());
        QCOMPARE(own.status, 422);
        // The holder's new receipt is refused with device code 12. The document stays open until
        // the explicit CancelDocument below.
        QCOMPARE(own.json.value(u"error"_s).toObject().value(u"code"_s).toInt(), 12);
        QCOMPARE(server.call(u"CancelDocument"_s).value(u"result"_s).toString(), u"i4:0"_s);
        theirs = server.request("POST", "/api/v1/receipts",
                                QJsonDocument(saleReceipt(u"after-lease"_s)).toJson(), {}, other);
        // Once cancelled, the other client can print, showing the lease ends with the document.
        QCOMPARE(theirs.status, 201);
    }

    // Reset ends what is stuck and says what it did.
    void reset()
    {
        // A document is opened first so reset has something to cancel.
        QCOMPARE(server.call(u"StartDocument"_s, {u"i4:1"_s, u"i2:1"_s, u"s:1"_s, u"s:Кассир2"_s})
                     .value(u"result"_s)
                     .toString(),
                 u"i4:0"_s);
        const auto a = server.request("POST", "/api/v1/reset");
        QCOMPARE(a.status, 200);
        QVERIFY(a.json.value(u"document_cancelled"_s).toBool());
        QVERIFY(!a.json.value(u"document_open"_s).toBool());
        QVERIFY(server.request("GET", "/api/v1/status").json.value(u"document"_s).isNull());
    }

    void reports()
    {
        const qsizetype before = server.tape().size();
        QCOMPARE(server.request("POST", "/api/v1/reports/x").status, 200);
        QVERIFY(printedSince(before).contains(u"X"_s));
        // closed_shifts is read before the Z report, so sending it twice under one key can be
        // shown to close exactly one shift.
        const int shifts = server.request("GET", "/api/v1/status")
                               .json.value(u"shift"_s)
                               .toObject()
                               .value(u"closed_shifts"_s)
                               .toInt();
        QCOMPARE(server
                     .request("POST", "/api/v1/reports/z", R"({"clerk":"Старший кассир"})",
                              {{"Idempotency-Key", "z-1"}})
                     .status,
                 200);
        const auto again = server.request("POST", "/api/v1/reports/z", R"({"clerk":"Старший кассир"})",
                                          {{"Idempotency-Key", "z-1"}});
        // The repeat is a replay, and the count rising by only one shows no second Z report was
        // made.
        QCOMPARE(again.response.header("idempotent-replayed"), QByteArray("true"));
        QCOMPARE(server.request("GET", "/api/v1/status")
                     .json.value(u"shift"_s)
                     .toObject()
                     .value(u"closed_shifts"_s)
                     .toInt(),
                 shifts + 1);
    }

    // Twenty clients, five receipts each, at once: every one answered, every one on the tape whole and
    // none inside another.
    void manyClientsAtOnce()
    {
        const qsizetype before = server.tape().size();
        // 20 × 5 = 100 receipts of three positions each. The price 100 + c differs per client.
        constexpr int clients = 20, receipts = 5, items = 3;
        std::vector<std::vector<int>> statuses(clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                // Each thread uses its own HttpClient, so no connection is shared between threads.
                HttpClient client(QUrl(server.url()));
                for (int r = 0; r < receipts; ++r) {
                    const QByteArray body =
                        QJsonDocument(saleReceipt(u"c%1r%2"_s.arg(c).arg(r), items, 100 + c))
                            .toJson(QJsonDocument::Compact);
                    // Only thread c writes statuses[c], so the vectors need no lock.
                    statuses[size_t(c)].push_back(
                        server.request(client, "POST", "/api/v1/receipts", body).status);
                }
            });
        for (auto &t : threads)
            t.join();
        for (const auto &s : statuses)
            QCOMPARE(s, std::vector<int>(receipts, 201));
        const QStringList lines = printedSince(before).split(u'\n');
        QString current; // the receipt whose positions are being printed
        int seen = 0, sales = 0;
        QSet<QString> done;
        // A sale title line starts a receipt. The position lines after it must all carry one
        // receipt tag and count 0, 1, 2 in order.
        for (const QString &line : lines) {
            if (line.trimmed() == u"ПРОДАЖА"_s) {
                ++sales;
                current.clear();
                seen = 0;
                continue;
            }
            // This matches, for example, "c7r3-2 ", capturing "c7r3" and "2".
            static const QRegularExpression position(u"^(c\\d+r\\d+)-(\\d+) "_s);
            const auto m = position.match(line);
            if (!m.hasMatch())
                continue;
            if (current.isEmpty())
                current = m.captured(1);
            QCOMPARE(m.captured(1), current); // no other receipt's position inside this one
            QCOMPARE(m.captured(2).toInt(), seen++);
            // A receipt enters `done` only after its third position. Being a set, `done` falls
            // short if any receipt is duplicated or broken.
            if (seen == items)
                done.insert(current);
        }
        QCOMPARE(sales, clients * receipts);
        QCOMPARE(done.size(), clients * receipts);
    }

    // The request log names method, path, status and time, never a token, the password or a card number.
    void requestLogKeepsSecrets()
    {
        // The card number and auth code travel in the body. Either 201 or 422 satisfies the log
        // check below.
        server.request(
            "POST", "/api/v1/receipts",
            R"({"kind":1,"items":[{"name":"card","quantity":1000,"price":100}],"payments":[{"type":1,"amount":100,"card":"4111111111111111","auth":"777"}]})");
        // With a card number in the path, the log must show it masked to its last four digits,
        // with 404.
        server.request("GET", "/api/v1/4111111111111111");
        server.call(u"SetPassword"_s, {u"s:482605"_s});
        const QByteArray log = server.log();
        // The log line must hold the client name, method, path, status, and time with one decimal
        // before "ms".
        QVERIFY(QRegularExpression(u" till-1 POST /api/v1/receipts (201|422) \\d+\\.\\d ms"_s)
                    .match(QString::fromUtf8(log))
                    .hasMatch());
        QVERIFY(log.contains("GET /api/v1/****1111 404"));
        // Neither token, the card number nor the password may appear anywhere in the log.
        for (const QByteArray &secret :
             {QByteArray("0123456789abcdef0123456789abcdef"), QByteArray("fedcba9876543210fedcba9876543210"),
              QByteArray("4111111111111111"), QByteArray("482605")})
            QVERIFY2(!log.contains(secret), secret.constData());
    }

    // The server must exit with code 0 once every slot is done.
    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
