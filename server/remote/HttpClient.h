#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <memory>

class QTcpSocket;

// A small blocking HTTP/1.1 client for one server, keeping its connection open between requests: the
// remote driver module's way to the server, and the tests' and benchmarks'. It uses QTcpSocket (QSslSocket
// for https) in blocking mode, so it needs no event loop and no QCoreApplication; an object is used by one
// thread.
class HttpClient
{
public:
    struct Response
    {
        enum Outcome { Answered, NoConnection, LostAnswer };
        Outcome outcome = NoConnection;
        QString error; // why there is no answer
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
    };

    // `server` is http://host:port or https://host:port; `caCertificates` are trusted besides the system's.
    explicit HttpClient(const QUrl &server, QList<QSslCertificate> caCertificates = {});
    ~HttpClient();

    // Sends one request and reads its answer within `timeoutMs`. A connection kept from an earlier request
    // that the server has closed meanwhile is opened again and the request sent once more (requests that
    // must not run twice carry an idempotency key).
    Response request(const QByteArray &method, const QByteArray &path,
                     const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                     int timeoutMs);

    QUrl server() const { return m_server; }

private:
    bool connectToServer(int timeoutMs, QString *error);
    Response exchange(const QByteArray &request, qint64 deadline, bool *sentOnReused);
    void drop();

    QUrl m_server;
    QList<QSslCertificate> m_ca;
    std::unique_ptr<QTcpSocket> m_socket;
};
