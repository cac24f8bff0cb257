// The remote driver module on a real server: a receipt through the C contract as drvtest's binding makes
// it, registration by tarvik-regsvr, a lost connection (result 6 naming the server), another client's
// document (result 5), the driver's logs kept on the client, a server started again between two calls.

#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "ServerProcess.h"
#include "tarvik_driver.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRemoteModule : public QObject
{
    Q_OBJECT

    ServerProcess server;
    QTemporaryDir client; // this process's own folders: its registry names the server

    void writeClientSettings(const QByteArray &extra = {})
    {
        writeFile(client.path() + u"/config/tarvik/registry/HKEY_CURRENT_USER.reg"_s,
                  kRegistryHeader + "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Remote]\n\"Server\"=\"" +
                      server.url().toUtf8() + "\"\n\"TokenFile\"=\"" + server.tokenFile().toUtf8() +
                      "\"\n\"TimeoutMs\"=dword:00002710\n" + extra);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(client.isValid());
        qputenv("XDG_CONFIG_HOME", (client.path() + u"/config"_s).toUtf8());
        qputenv("XDG_STATE_HOME", (client.path() + u"/state"_s).toUtf8());
        server.prepare("11111111111111111111111111111111 till-1\n22222222222222222222222222222222 till-2\n");
        QVERIFY(server.start());
        writeClientSettings(
            "[HKEY_CURRENT_USER\\Software\\QRM\\FP Tarvik Driver\\Settings]\n\"EnableLog\"=dword:00000001\n");
    }

    // Registered like any module: tarvik-regsvr loads it and checks that it serves the ProgID.
    void registers()
    {
        QProcess regsvr;
        regsvr.start(QStringLiteral(TARVIK_REGSVR), {u"register"_s, QStringLiteral(TARVIK_REMOTE_MODULE)});
        QVERIFY(regsvr.waitForFinished(60000));
        QCOMPARE(regsvr.exitCode(), 0);
        auto driver = DriverLoader::create(QString::fromLatin1(TARVIK_PROGID));
        QCOMPARE(driver->deviceInfo(201).toInt(), 6);
    }

    void receipt()
    {
        ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
        // The start window's sequence: the server keeps the device's connection and answers it.
        QCOMPARE(d.call(u"SetPassword"_s, u"482605"_s), 0);
        QCOMPARE(d.call(u"SetStartupOpt"_s, qint32(1), qint32(1)), 0);
        QCOMPARE(d.call(u"SetLogFile"_s, qint32(2), client.path() + u"/hl.log"_s), 0); // on this computer
        QCOMPARE(d.call(u"InitDevice"_s), 0);
        const int shift = d.call(u"StartSession"_s, u"Кассир1"_s, qint32(1));
        QVERIFY(shift == 0 || shift == 10);
        const qsizetype before = server.tape().size();
        QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир 2"_s), 0);
        QCOMPARE(d.call(u"Item"_s, qint32(2000), qint32(1500), u"Удалённый товар"_s, qint32(0)), 0);
        QCOMPARE(d.docInfo(4).toInt(), 3000);
        QCOMPARE(d.call(u"Tender2"_s, 3000.0, qint32(1), u"4111 1111 1111 1111"_s, u"A1"_s), 0);
        if (d.deviceInfo(102).toInt() == 1)
            QCOMPARE(d.call(u"EndDocument"_s), 0);
        QVERIFY(server.tape().mid(before).contains(u"Удалённый товар"_s));
        // By-reference outputs come back through the contract.
        QVariantList args{qint32(1), QString(), QString(), qint32(0), qint32(0)};
        QCOMPARE(d.dynamicCall(u"GetLanguage"_s, args).toInt(), 0);
        QCOMPARE(args.at(1).toString(), u"Русский"_s);
        QCOMPARE(args.at(3).toInt(), 1049);
        // A dispatch failure of the server's driver is one here too.
        QVERIFY_THROWS_EXCEPTION(DriverError, d.call(u"NoSuchOperation"_s));
        // The driver's log is on this computer, the card number by its last four digits.
        const QByteArray log = readAll(client.path() + u"/hl.log"_s);
        QVERIFY(log.contains("Item("));
        QVERIFY(log.contains("**** **** **** 1111"));
        QVERIFY(!log.contains("4111 1111"));
        QVERIFY(!log.contains("482605"));
    }

    void anotherClientsDocument()
    {
        ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
        QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир 2"_s), 0);
        writeClientSettings("\"Token\"=\"22222222222222222222222222222222\"\n");
        {
            ModuleDriver other(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
            QCOMPARE(other.call(u"Item"_s, qint32(1000), qint32(100), u"x"_s, qint32(0)), 5);
            QVERIFY(other.errorComment(5).contains(u"till-1"_s));
        }
        writeClientSettings();
        QCOMPARE(d.call(u"CancelDocument"_s), 0);
    }

    void noConnection()
    {
        ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
        QCOMPARE(d.deviceInfo(102).toInt(), 0);
        QCOMPARE(server.stop(), 0);
        QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(100), u"x"_s, qint32(0)), 6);
        const QString comment = d.errorComment(6);
        QVERIFY2(comment.contains(server.url()), qPrintable(comment));
        // Back again: the same object reaches it once more.
        QVERIFY(server.start({u"--listen"_s, u"127.0.0.1:%1"_s.arg(server.port)}));
        QCOMPARE(d.deviceInfo(102).toInt(), 0);
    }

    // The module binds its keys to the run of the server that answered it last. A server started again
    // meanwhile refuses the next call as another run's key; the module, having sent it once, sends it
    // again bound to the new run, and the call is made once.
    void serverStartedAgain()
    {
        ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
        QCOMPARE(d.deviceInfo(102).toInt(), 0);
        QCOMPARE(server.stop(), 0);
        const qsizetype logBefore = server.log().size();
        QVERIFY(server.start({u"--listen"_s, u"127.0.0.1:%1"_s.arg(server.port)}));
        const qsizetype before = server.tape().size();
        QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир 2"_s), 0);
        QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(100), u"После перезапуска"_s, qint32(0)), 0);
        QCOMPARE(d.call(u"CancelDocument"_s), 0);
        QCOMPARE(server.tape().mid(before).count(u"После перезапуска"_s), 1);
        // The first call was refused by the new run, then made.
        const QByteArray log = server.log().mid(logBefore);
        QCOMPARE(log.count("POST /api/v1/calls 409"), 1);
    }
};

QTEST_GUILESS_MAIN(TestRemoteModule)
#include "tst_remotemodule.moc"
