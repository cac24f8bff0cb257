// tarvik-server over HTTPS with a certificate of its own (self-signed, made here with openssl): reached by
// the tests' client, by curl and by the remote driver module when they trust it, refused when they do not;
// and where the server refuses to start: plain HTTP on an address other than the loopback.

#include "DriverLoader.h"
#include "ModuleDriver.h"
#include "ServerProcess.h"
#include "tarvik_driver.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestServerTls : public QObject
{
    Q_OBJECT

    ServerProcess server;
    QTemporaryDir files; // the certificate and key; the remote module's own settings
    QString certificate, key;

    QStringList tlsArguments() const { return {u"--tls-cert"_s, certificate, u"--tls-key"_s, key}; }

    // The remote module's settings in this process's registry: the server and, when given, CaFile.
    void writeClientSettings(const QString &server, const QString &caFile)
    {
        QByteArray reg = kRegistryHeader +
                         "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Remote]\n\"Server\"=\"" +
                         server.toUtf8() + "\"\n\"TokenFile\"=\"" + this->server.tokenFile().toUtf8() +
                         "\"\n\"TimeoutMs\"=dword:00002710\n";
        if (!caFile.isEmpty())
            reg += "\"CaFile\"=\"" + caFile.toUtf8() + "\"\n";
        writeFile(files.path() + u"/config/tarvik/registry/HKEY_CURRENT_USER.reg"_s, reg);
    }

    // curl's exit status for GET /api/v1/status at `url`; its output in `out`.
    int curl(const QString &url, const QStringList &options, QByteArray *out)
    {
        QProcess p;
        p.start(u"curl"_s,
                options + QStringList{u"--silent"_s, u"--show-error"_s, u"--max-time"_s, u"30"_s, u"-H"_s,
                                      u"Authorization: Bearer "_s + QString::fromLatin1(server.token),
                                      url + u"/api/v1/status"_s});
        if (!p.waitForFinished(60000))
            return -1;
        *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        qputenv("XDG_CONFIG_HOME", (files.path() + u"/config"_s).toUtf8());
        qputenv("XDG_STATE_HOME", (files.path() + u"/state"_s).toUtf8());
        certificate = files.path() + u"/server.crt"_s;
        key = files.path() + u"/server.key"_s;
        QProcess openssl;
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                       u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, key, u"-out"_s,
                       certificate, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=tarvik-server test"_s, u"-addext"_s,
                       u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s});
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
                 openssl.readAllStandardError().constData());
        server.prepare();
        QVERIFY(server.start(tlsArguments()));
        QCOMPARE(server.scheme, u"https"_s);
    }

    // The tests' client trusting the certificate gets answers; not trusting it, no connection.
    void answersOverHttps()
    {
        server.caCertificates = QSslCertificate::fromPath(certificate);
        QCOMPARE(server.caCertificates.size(), 1);
        const auto status = server.request("GET", "/api/v1/status");
        QCOMPARE(status.status, 200);
        QVERIFY(status.json.value(u"initialised"_s).toBool());
        const auto receipt =
            server.post("/api/v1/receipts", saleReceipt(u"tls"_s), {{"Idempotency-Key", "tls-1"}});
        QCOMPARE(receipt.status, 201);
        QVERIFY(server.tape().contains(u"tls-0"_s));

        server.caCertificates.clear();
        const auto untrusted = server.request("GET", "/api/v1/status");
        QCOMPARE(untrusted.response.outcome, HttpClient::Response::NoConnection);
        QVERIFY2(untrusted.response.error.contains(u"certificate"_s, Qt::CaseInsensitive),
                 qPrintable(untrusted.response.error));
        server.caCertificates = QSslCertificate::fromPath(certificate);

        // Plain HTTP to the HTTPS port gets no answer.
        HttpClient plain{QUrl(u"http://127.0.0.1:%1"_s.arg(server.port))};
        const auto r =
            plain.request("GET", "/api/v1/status", {{"Authorization", "Bearer " + server.token}}, {}, 10000);
        QVERIFY(r.outcome != HttpClient::Response::Answered || r.status >= 400);
    }

    void curlWithItsCaFile()
    {
        QByteArray out;
        QCOMPARE(curl(server.url(), {u"--cacert"_s, certificate}, &out), 0);
        QVERIFY2(QJsonDocument::fromJson(out).object().value(u"initialised"_s).toBool(), out.constData());
        // Without it curl does not trust the server (60: the peer's certificate cannot be verified).
        QCOMPARE(curl(server.url(), {}, &out), 60);
    }

    // The remote module with "CaFile" reaches the registrar; without it, "no link" naming the server.
    void remoteModuleWithCaFile()
    {
        writeClientSettings(server.url(), certificate);
        {
            ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
            QVariantList args{qint32(1), QString(), QString(), qint32(0), qint32(0)};
            QCOMPARE(d.dynamicCall(u"GetLanguage"_s, args).toInt(), 0);
            QCOMPARE(args.at(1).toString(), u"Русский"_s);
            const qsizetype before = server.tape().size();
            QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир 2"_s), 0);
            QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(700), u"Через HTTPS"_s, qint32(0)), 0);
            QCOMPARE(d.call(u"Tender2"_s, 700.0, qint32(8), QString(), QString()), 0);
            if (d.deviceInfo(102).toInt() == 1)
                QCOMPARE(d.call(u"EndDocument"_s), 0);
            QCOMPARE(server.tape().mid(before).count(u"Через HTTPS"_s), 1);

            // The server started again: the next call reaches the new run, once.
            QCOMPARE(server.stop(), 0);
            QVERIFY(server.start(QStringList{u"--listen"_s, u"127.0.0.1:%1"_s.arg(server.port)} +
                                 tlsArguments()));
            const qsizetype again = server.tape().size();
            QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир 2"_s), 0);
            QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(700), u"После перезапуска"_s, qint32(0)), 0);
            QCOMPARE(d.call(u"CancelDocument"_s), 0);
            QCOMPARE(server.tape().mid(again).count(u"После перезапуска"_s), 1);
        }
        writeClientSettings(server.url(), {});
        {
            ModuleDriver d(QStringLiteral(TARVIK_REMOTE_MODULE), QString::fromLatin1(TARVIK_PROGID));
            QCOMPARE(d.call(u"Item"_s, qint32(1000), qint32(100), u"x"_s, qint32(0)), 6);
            const QString comment = d.errorComment(6);
            QVERIFY2(comment.contains(server.url()) &&
                         comment.contains(u"certificate"_s, Qt::CaseInsensitive),
                     qPrintable(comment));
        }
    }

    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }

    // Where the server refuses to start (exit status 1, or 2 for a usage error) and where it starts.
    void startRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("any address, plain")
            << QStringList{u"--listen"_s, u"0.0.0.0:0"_s} << 1 << u"не локальный адрес"_s;
        QTest::newRow("IPv6 any address, plain")
            << QStringList{u"--listen"_s, u"[::]:0"_s} << 1 << u"не локальный адрес"_s;
        QTest::newRow("certificate without key")
            << QStringList{u"--listen"_s, u"0.0.0.0:0"_s, u"--tls-cert"_s, u"%CERT%"_s} << 2
            << u"--tls-cert и --tls-key задаются вместе"_s;
        QTest::newRow("key that is no key")
            << QStringList{u"--tls-cert"_s, u"%CERT%"_s, u"--tls-key"_s, u"%CERT%"_s} << 1
            << u"закрытого ключа"_s;
        QTest::newRow("missing certificate")
            << QStringList{u"--tls-cert"_s, u"%DIR%/none.crt"_s, u"--tls-key"_s, u"%KEY%"_s} << 1
            << u"не удаётся прочитать сертификат или ключ TLS"_s;
    }
    void startRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        for (QString &a : arguments)
            a.replace(u"%CERT%"_s, certificate).replace(u"%KEY%"_s, key).replace(u"%DIR%"_s, files.path());
        ServerProcess refused; // folders of its own: the running server's store is its alone
        refused.prepare();
        QByteArray log;
        QCOMPARE(refused.runToEnd(arguments, &log), status);
        QVERIFY2(QString::fromUtf8(log).contains(says), log.constData());
    }

    void startsOnAnyAddress_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("with TLS") << true;
        QTest::newRow("plain, --insecure") << false;
    }
    void startsOnAnyAddress()
    {
        QFETCH(bool, tls);
        ServerProcess other;
        other.prepare();
        QVERIFY(other.start(QStringList{u"--listen"_s, u"0.0.0.0:0"_s} +
                            (tls ? tlsArguments() : QStringList{u"--insecure"_s})));
        QCOMPARE(other.scheme, tls ? u"https"_s : u"http"_s);
        if (tls)
            other.caCertificates = QSslCertificate::fromPath(certificate);
        QCOMPARE(other.request("GET", "/api/v1/status").status, 200);
        QCOMPARE(other.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerTls)
#include "tst_servertls.moc"
