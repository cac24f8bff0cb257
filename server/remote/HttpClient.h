#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <memory>

// A small blocking HTTP/1.1 client for one server, keeping its connection open between requests: the
// remote driver module's way to the server, and the tests' and benchmarks'. It needs no event loop and no
// QCoreApplication. For http it talks through a plain socket of its own, so a request may be made from any
// thread (one at a time); for https through a QSslSocket in blocking mode, so an object is then used by the
// one thread that made its first request.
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
        // The request went out twice: the connection kept from an earlier request failed after it was sent
        // on it (the server may have received it) and it was sent again on a new one.
        bool resent = false;

        QByteArray header(const QByteArray &name) const;
    };

    // `server` is http://host:port or https://host:port; `caCertificates` are trusted besides the system's.
    explicit HttpClient(const QUrl &server, QList<QSslCertificate> caCertificates = {});
    ~HttpClient();

    // Sends one request and reads its answer within `timeoutMs`. A connection kept from an earlier request
    // that the server is seen to have closed meanwhile is opened again before the request is sent; one that
    // fails once the request was sent on it is opened again and the request sent once more (requests that
    // must not run twice carry an idempotency key).
    Response request(const QByteArray &method, const QByteArray &path,
                     const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                     int timeoutMs);

    QUrl server() const { return m_server; }
    bool isTls() const;

    // The connection to the server (TCP, or TLS over it).
    class Connection
    {
    public:
        enum class Received { Data, Closed, Failed };
        virtual ~Connection() = default;
        // Sends all of `data` by the deadline.
        virtual bool send(const QByteArray &data, const QDeadlineTimer &deadline, QString *error) = 0;
        // Appends what arrives to `into`, waiting for something until the deadline.
        virtual Received receive(QByteArray &into, const QDeadlineTimer &deadline, QString *error) = 0;
        // Whether the server has closed the connection (or written to it unasked), seen without waiting.
        virtual bool closedByServer() = 0;
    };

private:
    bool connectToServer(const QDeadlineTimer &deadline, QString *error);
    Response exchange(const QByteArray &request, const QDeadlineTimer &deadline, bool *sentOnReused);

    QUrl m_server;
    QList<QSslCertificate> m_ca;
    std::unique_ptr<Connection> m_connection;
};
