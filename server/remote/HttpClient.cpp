/*
 * A blocking HTTP/1.1 client that keeps one connection to one server and reuses it across
 * requests. Connection hides the transport. PlainConnection is a non-blocking socket waited on
 * with poll. TlsConnection is a QSslSocket driven by its waitFor calls. request builds the
 * message, drops a connection the server has closed, connects when needed and calls exchange.
 * exchange sends, reads the head and a body framed by Content-Length, chunked encoding or the
 * close, and drops the connection on any failure. A request is sent a second time only when a
 * reused connection failed before any byte of an answer and time remains.
 */
#include "HttpClient.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds left for a wait (at least 1; -1, no end, for a deadline that never comes).
int remaining(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    // A deadline that has already passed gives 1 rather than 0, and the 24-hour cap keeps the
    // value in an int. For example, -5 ms left yields 1.
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, 24 * 3600 * 1000));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// http: a socket of our own, non-blocking, waited on with poll(), so it serves any thread.
class PlainConnection : public HttpClient::Connection
{
public:
    ~PlainConnection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    static std::unique_ptr<PlainConnection> open(const QString &host, quint16 port,
                                                 const QDeadlineTimer &deadline, QString *error)
    {
        // AF_UNSPEC lets both IPv4 and IPv6 results through. They are tried in order until one
        // connects, and error keeps the reason from the last failure.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo *found = nullptr;
        const int looked =
            ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
        if (looked != 0) {
            *error = u"%1: %2"_s.arg(host, QString::fromLocal8Bit(gai_strerror(looked)));
            return nullptr;
        }
        std::unique_ptr<PlainConnection> c;
        for (addrinfo *a = found; a && !c; a = a->ai_next) {
            // Each attempt owns its socket, so a failed address's socket is closed by the
            // destructor when the loop continues.
            auto attempt = std::make_unique<PlainConnection>();
            attempt->m_fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (attempt->m_fd < 0) {
                *error = systemError(errno);
                continue;
            }
            // A request is one write: sent at once, not held back for the acknowledgement of the last.
            const int on = 1;
            ::setsockopt(attempt->m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (::connect(attempt->m_fd, a->ai_addr, a->ai_addrlen) != 0) {
                // A non-blocking connect normally reports EINPROGRESS. Writability then marks the
                // end of the attempt, and SO_ERROR tells whether it succeeded.
                if (errno != EINPROGRESS) {
                    *error = systemError(errno);
                    continue;
                }
                // One deadline covers every address, so a slow first address leaves less time for
                // the ones after it.
                if (!attempt->wait(POLLOUT, deadline)) {
                    *error = u"нет ответа"_s;
                    continue;
                }
                int failure = 0;
                socklen_t size = sizeof failure;
                ::getsockopt(attempt->m_fd, SOL_SOCKET, SO_ERROR, &failure, &size);
                if (failure != 0) {
                    *error = systemError(failure);
                    continue;
                }
            }
            c = std::move(attempt);
        }
        ::freeaddrinfo(found);
        return c;
    }

    bool send(const QByteArray &data, const QDeadlineTimer &deadline, QString *error) override
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
            // that would end the process.
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT, deadline)) {
                    *error = u"нет ответа за отведённое время"_s;
                    return false;
                }
            } else {
                *error = systemError(errno);
                return false;
            }
        }
        return true;
    }

    // This returns after the first chunk of data arrives; callers loop until they have what they
    // need. A recv of 0 means the server closed in order.
    Received receive(QByteArray &into, const QDeadlineTimer &deadline, QString *error) override
    {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                into.append(buffer, n);
                return Received::Data;
            }
            if (n == 0) {
                *error = u"сервер закрыл соединение"_s;
                return Received::Closed;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                *error = systemError(errno);
                return Received::Failed;
            }
            if (!wait(POLLIN, deadline)) {
                *error = u"нет ответа за отведённое время"_s;
                return Received::Failed;
            }
        }
    }

    bool closedByServer() override
    {
        // Between requests nothing is to be read: anything readable is the end of the connection (or
        // something the server should not have sent, which ends it too).
        pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
        // With a zero timeout, any event, including POLLHUP or POLLERR, or a poll error counts as
        // closed.
        return ::poll(&p, 1, 0) != 0;
    }

private:
    // Whether the socket became ready for `events` (or failed: the next call says how) by the deadline.
    bool wait(short events, const QDeadlineTimer &deadline)
    {
        for (;;) {
            pollfd p{m_fd, events, 0};
            // An interrupted poll is retried with the time left recomputed from the deadline.
            const int n = ::poll(&p, 1, remaining(deadline));
            if (n > 0)
                return true;
            if (n == 0 || errno != EINTR)
                return false;
        }
    }

    int m_fd = -1;
};

// https: a QSslSocket in blocking mode.
class TlsConnection : public HttpClient::Connection
{
public:
    static std::unique_ptr<TlsConnection> open(const QUrl &server, const QList<QSslCertificate> &ca,
                                               const QDeadlineTimer &deadline, QString *error)
    {
        auto c = std::make_unique<TlsConnection>();
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Extra CA certificates are added to the default set rather than replacing it.
        if (!ca.isEmpty()) {
            QList<QSslCertificate> cas = conf.caCertificates();
            cas << ca;
            conf.setCaCertificates(cas);
        }
        c->m_socket.setSslConfiguration(conf);
        c->m_socket.connectToHostEncrypted(server.host(), quint16(server.port(443)));
        // waitForEncrypted covers both the TCP connect and the handshake. A handshake error is
        // reported ahead of the socket's own error.
        if (!c->m_socket.waitForEncrypted(remaining(deadline))) {
            const QList<QSslError> errors = c->m_socket.sslHandshakeErrors();
            *error = errors.isEmpty() ? (c->m_socket.error() == QAbstractSocket::SocketTimeoutError
                                             ? u"нет ответа"_s
                                             : c->m_socket.errorString())
                                      : errors.first().errorString();
            return nullptr;
        }
        c->m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return c;
    }

    ~TlsConnection() override { m_socket.abort(); }

    bool closedByServer() override
    {
        // Without an event loop the socket learns of the server's close only when it is read: take in what
        // has come, without waiting.
        if (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(0);
        return m_socket.state() != QAbstractSocket::ConnectedState || m_socket.bytesAvailable() > 0;
    }

    bool send(const QByteArray &data, const QDeadlineTimer &deadline, QString *error) override
    {
        m_socket.write(data);
        while (m_socket.bytesToWrite() > 0)
            if (!m_socket.waitForBytesWritten(remaining(deadline)) || deadline.hasExpired()) {
                *error = deadline.hasExpired() ? u"нет ответа за отведённое время"_s : m_socket.errorString();
                return false;
            }
        return true;
    }

    Received receive(QByteArray &into, const QDeadlineTimer &deadline, QString *error) override
    {
        // Bytes already buffered are returned without waiting. After a failed wait, a socket that
        // is no longer connected is reported as Closed rather than Failed.
        if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(remaining(deadline))) {
            if (m_socket.state() != QAbstractSocket::ConnectedState) {
                *error = u"сервер закрыл соединение"_s;
                return Received::Closed;
            }
            *error = deadline.hasExpired() ? u"нет ответа за отведённое время"_s : m_socket.errorString();
            return Received::Failed;
        }
        into += m_socket.readAll();
        return Received::Data;
    }

private:
    QSslSocket m_socket;
};

} // namespace

// exchange stores names lower-cased, so `name` must be lower case. The first matching header wins,
// and an empty array means it is absent.
QByteArray HttpClient::Response::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first == name)
            return h.second;
    return {};
}

HttpClient::HttpClient(const QUrl &server, QList<QSslCertificate> caCertificates)
    : m_server(server), m_ca(std::move(caCertificates))
{
}

HttpClient::~HttpClient() = default;

bool HttpClient::isTls() const
{
    return m_server.scheme() == u"https"_s;
}

bool HttpClient::connectToServer(const QDeadlineTimer &deadline, QString *error)
{
    m_connection.reset();
    if (isTls())
        m_connection = TlsConnection::open(m_server, m_ca, deadline, error);
    else
        m_connection = PlainConnection::open(m_server.host(), quint16(m_server.port(80)), deadline, error);
    return m_connection != nullptr;
}

HttpClient::Response HttpClient::request(const QByteArray &method, const QByteArray &path,
                                         const QList<QPair<QByteArray, QByteArray>> &headers,
                                         const QByteArray &body, int timeoutMs)
{
    // One deadline spans connecting, sending, reading the whole answer and any resend.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray request;
    request.reserve(256 + body.size());
    request += method + ' ' + path + " HTTP/1.1\r\nHost: " + m_server.host().toUtf8() + ':' +
               QByteArray::number(m_server.port(isTls() ? 443 : 80)) + "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // A POST always carries Content-Length, which is 0 when the body is empty, so the server does
    // not wait for a body.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    request += body;

    // The idle connection is checked before sending, so a close the server made between requests
    // leads to a fresh connection without a resend.
    if (m_connection && m_connection->closedByServer())
        m_connection.reset();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_connection != nullptr;
        if (!reused) {
            QString error;
            if (!connectToServer(deadline, &error)) {
                Response r;
                r.outcome = Response::NoConnection;
                r.error = error;
                return r;
            }
        }
        // exchange receives whether the connection was reused and clears the flag once resending
        // could repeat a request the server may have made.
        bool sentOnReused = reused;
        Response r = exchange(request, deadline, &sentOnReused);
        // A kept connection the server closed while it was idle: open a new one and send again.
        if (r.outcome == Response::LostAnswer && sentOnReused && !deadline.hasExpired())
            continue;
        r.resent = attempt > 0;
        return r;
    }
    Response r;
    r.outcome = Response::LostAnswer;
    r.error = u"соединение закрыто до ответа"_s;
    return r;
}

HttpClient::Response HttpClient::exchange(const QByteArray &request, const QDeadlineTimer &deadline,
                                          bool *sentOnReused)
{
    Response r;
    r.outcome = Response::LostAnswer;
    auto lost = [&](const QString &why) {
        r.outcome = Response::LostAnswer;
        r.error = why;
        m_connection.reset();
        return r;
    };
    QString error;
    if (!m_connection->send(request, deadline, &error)) {
        // A send that ran out of time ends the request, because no time is left for a resend.
        if (deadline.hasExpired())
            *sentOnReused = false;
        return lost(error);
    }

    QByteArray buffer;
    qsizetype headEnd = -1;
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (buffer.size() > 64 * 1024)
            return lost(u"слишком большой заголовок ответа"_s);
        if (m_connection->receive(buffer, deadline, &error) != Connection::Received::Data) {
            // Something of an answer, or the time is out: the server may have made the request.
            if (!buffer.isEmpty() || deadline.hasExpired())
                *sentOnReused = false;
            return lost(deadline.hasExpired() ? u"нет ответа за отведённое время"_s : error);
        }
    }
    *sentOnReused = false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // For example, "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK", which gives status
    // 200.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    r.status = status.value(1).toInt(&ok);
    if (!ok || !status.value(0).startsWith("HTTP/1."))
        return lost(u"ответ не по протоколу HTTP"_s);
    qint64 length = -1;
    bool chunked = false, close = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines were split on '\n' only; trimming removes the '\r' left at their end.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
        else if (name == "connection" && value.toLower() == "close")
            close = true;
    }
    // Bytes that arrived after the blank line are already the start of the body.
    QByteArray rest = buffer.mid(headEnd + 4);
    auto readMore = [&]() {
        return m_connection->receive(rest, deadline, &error) == Connection::Received::Data;
    };
    if (chunked) {
        QByteArray body;
        for (;;) {
            qsizetype eol;
            while ((eol = rest.indexOf("\r\n")) < 0)
                if (!readMore())
                    return lost(u"ответ оборван"_s);
            // The chunk size is hex, and any extension after ';' is ignored. For example, "1a;x=y"
            // gives 26.
            const qint64 size = rest.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return lost(u"ответ искажён"_s);
            // Waits for the size line's CRLF, the data and the CRLF after it. The final
            // "0\r\n\r\n" needs 5 bytes.
            while (rest.size() < eol + 2 + size + 2)
                if (!readMore())
                    return lost(u"ответ оборван"_s);
            if (size == 0)
                break;
            body += rest.mid(eol + 2, size);
            rest.remove(0, eol + 2 + size + 2);
        }
        r.body = body;
    } else if (length >= 0) {
        while (rest.size() < length)
            if (!readMore())
                return lost(u"ответ оборван"_s);
        r.body = rest.left(length);
    } else {
        // With neither framing header, the body runs until the server closes. The connection is
        // then marked closed so it is not reused.
        while (readMore()) {
        }
        r.body = rest;
        close = true;
    }
    r.outcome = Response::Answered;
    // A "Connection: close" answer is complete, but its connection is dropped so the next request
    // opens a new one.
    if (close)
        m_connection.reset();
    return r;
}
