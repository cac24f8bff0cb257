#pragma once

#include "HttpClient.h"
#include "TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// A real tarvik-server on a free loopback port, on a fresh simulated registrar in folders of its own (the
// simulated registrar registered there, its faster synchronous setting), started and stopped by the test.
class ServerProcess
{
public:
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;
    QByteArray token;

    QString path(const QString &relative) const { return home.path() + u'/' + relative; }
    QString tapePath() const { return path(QStringLiteral("data/tarvik/simulator/tape.txt")); }
    QString tape() const { return QString::fromUtf8(readAll(tapePath())); }
    QString tokenFile() const { return path(QStringLiteral("config/tarvik/server/token")); }
    QString url() const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port); }
    QString scheme = QStringLiteral("http"); // https once started with --tls-cert
    QList<QSslCertificate> caCertificates;   // trusted by request() besides the system's

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *dir : {"config", "data", "state"})
            env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(dir).toUpper()),
                       path(QString::fromLatin1(dir)));
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("TARVIK_PASSWORD"));
        return env;
    }

    // Registers the simulated registrar and writes its settings (and `tokens`, when given, as the token
    // file); a failure fails the calling test.
    void prepare(const QByteArray &tokens = {}, const QByteArray &simulatorSettings = {})
    {
        QVERIFY(home.isValid());
        QProcess regsvr;
        regsvr.setProcessEnvironment(environment());
        regsvr.start(QStringLiteral(TARVIK_REGSVR),
                     {QStringLiteral("register"), QStringLiteral(TARVIK_SIMULATOR_MODULE)});
        QVERIFY(regsvr.waitForFinished(60000));
        QCOMPARE(regsvr.exitCode(), 0);
        writeFile(
            path(QStringLiteral("config/tarvik/registry/HKEY_CURRENT_USER.reg")),
            kRegistryHeader +
                "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Simulator]\n\"Synchronous\"=dword:00000001\n" +
                simulatorSettings);
        if (!tokens.isEmpty()) {
            writeFile(tokenFile(), tokens);
            QFile::setPermissions(tokenFile(), QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // Starts the server with `arguments` (after --listen 127.0.0.1:0, which they may override) and waits
    // until it listens; false when it did not.
    bool start(const QStringList &arguments = {})
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(TARVIK_SERVER),
                      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + arguments);
        if (!process.waitForStarted(30000))
            return false;
        static const QRegularExpression listening(
            QStringLiteral("принимает запросы на (https?)://[^ ]*:(\\d+)"));
        QByteArray out;
        while (process.waitForReadyRead(60000)) {
            out += process.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                scheme = m.captured(1);
                port = quint16(m.captured(2).toUInt());
                const QList<QByteArray> lines = readAll(tokenFile()).split('\n');
                for (const QByteArray &l : lines)
                    if (!l.trimmed().isEmpty() && !l.startsWith('#')) {
                        token = l.trimmed().split(' ').first();
                        break;
                    }
                return true;
            }
        }
        return false;
    }

    // Runs the server with `arguments` until it ends by itself (it is killed after 30 s); its exit status,
    // and what it wrote to standard error in `log`.
    int runToEnd(const QStringList &arguments, QByteArray *log)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(TARVIK_SERVER), arguments);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(30000);
            return -1;
        }
        *log = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Everything the server wrote to its log so far.
    QByteArray log()
    {
        process.setReadChannel(QProcess::StandardError);
        while (process.waitForReadyRead(300))
            m_log += process.readAllStandardError();
        m_log += process.readAllStandardError();
        process.setReadChannel(QProcess::StandardOutput);
        return m_log;
    }

    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
        m_log += process.readAllStandardError();
    }
    // SIGTERM; the exit status.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(60000);
        m_log += process.readAllStandardError();
        return process.exitCode();
    }

    ~ServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(30000);
        }
    }

    struct Answer
    {
        int status = 0;
        QJsonObject json;
        HttpClient::Response response;
    };

    // One request with its own connection; the token unless `token` says otherwise (empty: none).
    Answer request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                   const QList<QPair<QByteArray, QByteArray>> &headers = {},
                   std::optional<QByteArray> withToken = {})
    {
        HttpClient client{QUrl(url()), caCertificates};
        return request(client, method, target, body, headers, withToken);
    }
    Answer request(HttpClient &client, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                   std::optional<QByteArray> withToken = {})
    {
        QList<QPair<QByteArray, QByteArray>> h = headers;
        const QByteArray t = withToken.value_or(token);
        if (!t.isEmpty())
            h.append(qMakePair(QByteArray("Authorization"), "Bearer " + t));
        if (!body.isEmpty())
            h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        Answer a;
        a.response = client.request(method, target, h, body, 60000);
        a.status = a.response.outcome == HttpClient::Response::Answered ? a.response.status : -1;
        a.json = QJsonDocument::fromJson(a.response.body).object();
        return a;
    }
    Answer post(const QByteArray &target, const QJsonObject &body,
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return request("POST", target, QJsonDocument(body).toJson(QJsonDocument::Compact), headers);
    }
    // One call of /api/v1/calls; its result object.
    QJsonObject call(const QString &op, const QStringList &args = {}, int *status = nullptr)
    {
        const Answer a =
            post("/api/v1/calls",
                 {{QStringLiteral("calls"),
                   QJsonArray{QJsonObject{{QStringLiteral("op"), op},
                                          {QStringLiteral("args"), QJsonArray::fromStringList(args)}}}}});
        if (status)
            *status = a.status;
        return a.json.value(QStringLiteral("results")).toArray().first().toObject();
    }

private:
    QByteArray m_log;
};

// A sale receipt of `items` positions named after `tag`, paid in cash.
inline QJsonObject saleReceipt(const QString &tag, int items = 1, int price = 4500)
{
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list << QJsonObject{{QStringLiteral("name"), QStringLiteral("%1-%2").arg(tag).arg(i)},
                            {QStringLiteral("quantity"), 1000},
                            {QStringLiteral("price"), price},
                            {QStringLiteral("tax"), 0}};
    return {{QStringLiteral("kind"), 1},
            {QStringLiteral("items"), list},
            {QStringLiteral("payments"), QJsonArray{QJsonObject{{QStringLiteral("type"), 8},
                                                                {QStringLiteral("amount"), items * price}}}}};
}
