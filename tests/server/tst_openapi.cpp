// The API's OpenAPI document: the one in the source tree is the one served, every route the server serves
// is in it (and nothing else), and every request example in it is accepted by a real server.

#include "ApiServer.h"
#include "ServerProcess.h"

#include <QTest>

using namespace Qt::StringLiterals;

// All slots share one server process and the parsed `document`, so initTestCase must run first.
// cleanupTestCase then requires the server to exit with code 0.
class TestOpenApi : public QObject
{
    Q_OBJECT

    ServerProcess server;
    QJsonObject document;

private slots:
    void initTestCase()
    {
        // The served body is compared byte for byte with this source, so a reformatted but equal
        // JSON document would still fail.
        const QByteArray source = readAll(QStringLiteral(OPENAPI_SOURCE));
        QJsonParseError error{};
        document = QJsonDocument::fromJson(source, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Only the major version is pinned: "3.0.3" and "3.1.0" both pass the prefix check.
        QVERIFY(document.value(u"openapi"_s).toString().startsWith(u"3."_s));
        server.prepare();
        QVERIFY(server.start());
        const auto served = server.request("GET", "/api/v1/openapi.json", {}, {}, QByteArray());
        QCOMPARE(served.status, 200);
        QCOMPARE(served.response.body, source);
    }

    void everyRouteIsDescribed()
    {
        const QJsonObject paths = document.value(u"paths"_s).toObject();
        QSet<QString> served, described;
        for (const ApiServer::Route &r : ApiServer::routes()) {
            // Routes are keyed as lowercase method, space, path; for example POST and
            // "/api/v1/calls" give "post /api/v1/calls". The document's keys below are built the
            // same way, so the two sets compare directly.
            served.insert(QString::fromLatin1(r.method).toLower() + u' ' + r.path);
            // A route that needs no token says so.
            const QJsonObject op =
                paths.value(r.path).toObject().value(QString::fromLatin1(r.method).toLower()).toObject();
            // An operation counts as open only when it has a "security" key holding an empty
            // array. If the key is absent, the route is expected to need a token.
            QCOMPARE(op.contains(u"security"_s) && op.value(u"security"_s).toArray().isEmpty(),
                     !r.authenticated);
            // And the server does as it says.
            const auto a =
                server.request(r.method, r.path.toUtf8(),
                               r.method == "POST" ? QByteArray("{}") : QByteArray(), {}, QByteArray());
            // No token is sent, and POST routes get an empty object as body. Authenticated routes
            // must answer 401; the others must answer anything but 401.
            QCOMPARE(a.status == 401, r.authenticated);
        }
        // Every key under a path item is taken as a method. A path-level key such as "parameters"
        // would therefore also land in `described`.
        for (auto p = paths.begin(); p != paths.end(); ++p)
            for (const QString &method : p.value().toObject().keys())
                described.insert(method + u' ' + p.key());
        // Set equality catches both an undescribed served route and a described route the server
        // does not serve.
        QCOMPARE(described, served);
    }

    void everyExampleIsAccepted()
    {
        const QJsonObject paths = document.value(u"paths"_s).toObject();
        int examples = 0;
        for (const QString &path : paths.keys()) {
            // Only POST operations are read. Paths without a JSON request body or examples give
            // empty objects through the chained value() calls and add nothing.
            const QJsonObject post = paths.value(path).toObject().value(u"post"_s).toObject();
            const QJsonObject ex = post.value(u"requestBody"_s)
                                       .toObject()
                                       .value(u"content"_s)
                                       .toObject()
                                       .value(u"application/json"_s)
                                       .toObject()
                                       .value(u"examples"_s)
                                       .toObject();
            for (const QString &name : ex.keys()) {
                const QJsonObject body = ex.value(name).toObject().value(u"value"_s).toObject();
                // Examples all go to the same running server in sorted key order of paths and then
                // example names, so an example that changes device state affects the later ones.
                const auto a = server.post(path.toUtf8(), body);
                QVERIFY2(a.status >= 200 && a.status < 300,
                         qPrintable(u"%1 example %2: %3 %4"_s.arg(path, name)
                                        .arg(a.status)
                                        .arg(QString::fromUtf8(a.response.body))));
                ++examples;
            }
        }
        // The lower bound catches the lookup chain finding nothing, as it would if the content
        // type or "examples" key were renamed in the document.
        QVERIFY(examples >= 6);
    }

    void cleanupTestCase() { QCOMPARE(server.stop(), 0); }
};

QTEST_GUILESS_MAIN(TestOpenApi)
#include "tst_openapi.moc"
