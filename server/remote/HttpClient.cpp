#include "HttpClient.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

int remaining(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

} // namespace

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

void HttpClient::drop()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

bool HttpClient::connectToServer(int timeoutMs, QString *error)
{
    drop();
    const bool tls = m_server.scheme() == u"https"_s;
    const quint16 port = quint16(m_server.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = new QSslSocket;
        m_socket.reset(ssl);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        if (!m_ca.isEmpty()) {
            QList<QSslCertificate> cas = conf.caCertificates();
            cas << m_ca;
            conf.setCaCertificates(cas);
        }
        ssl->setSslConfiguration(conf);
        ssl->connectToHostEncrypted(m_server.host(), port);
        if (!ssl->waitForEncrypted(timeoutMs)) {
            const QList<QSslError> errors = ssl->sslHandshakeErrors();
            *error = errors.isEmpty() ? ssl->errorString() : errors.first().errorString();
            drop();
            return false;
        }
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(m_server.host(), port);
        if (!m_socket->waitForConnected(timeoutMs)) {
            *error = m_socket->error() == QAbstractSocket::SocketTimeoutError ? u"no answer"_s
                                                                              : m_socket->errorString();
            drop();
            return false;
        }
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

HttpClient::Response HttpClient::request(const QByteArray &method, const QByteArray &path,
                                         const QList<QPair<QByteArray, QByteArray>> &headers,
                                         const QByteArray &body, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: " + m_server.host().toUtf8() + ':' +
                      QByteArray::number(m_server.port(m_server.scheme() == u"https"_s ? 443 : 80)) + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || method == "POST")
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "\r\n";
    const QByteArray request = head + body;

    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
        if (!reused) {
            QString error;
            if (!connectToServer(remaining(deadline), &error)) {
                Response r;
                r.outcome = Response::NoConnection;
                r.error = error;
                return r;
            }
        }
        bool sentOnReused = reused;
        Response r = exchange(request, deadline.deadline(), &sentOnReused);
        // A kept connection the server closed while it was idle: open a new one and send again.
        if (r.outcome == Response::LostAnswer && sentOnReused && !deadline.hasExpired())
            continue;
        return r;
    }
    Response r;
    r.outcome = Response::LostAnswer;
    r.error = u"the connection was closed before the answer"_s;
    return r;
}

HttpClient::Response HttpClient::exchange(const QByteArray &request, qint64 deadlineMs, bool *sentOnReused)
{
    QDeadlineTimer deadline;
    deadline.setDeadline(deadlineMs);
    Response r;
    r.outcome = Response::LostAnswer;
    auto lost = [&](const QString &why) {
        r.outcome = Response::LostAnswer;
        r.error = why;
        drop();
        return r;
    };
    m_socket->write(request);
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(remaining(deadline)) || deadline.hasExpired())
            return lost(deadline.hasExpired() ? u"no answer in time"_s : m_socket->errorString());

    QByteArray buffer;
    qsizetype headEnd = -1;
    bool anything = false;
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (buffer.size() > 64 * 1024)
            return lost(u"the answer's head is too large"_s);
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(remaining(deadline))) {
            if (deadline.hasExpired()) {
                *sentOnReused = false; // the server may still be working on it: not sent again here
                return lost(u"no answer in time"_s);
            }
            if (anything)
                *sentOnReused = false;
            return lost(m_socket->errorString());
        }
        buffer += m_socket->readAll();
        anything = anything || !buffer.isEmpty();
    }
    *sentOnReused = false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    bool ok = false;
    r.status = status.value(1).toInt(&ok);
    if (!ok || !status.value(0).startsWith("HTTP/1."))
        return lost(u"not an HTTP answer"_s);
    qint64 length = -1;
    bool chunked = false, close = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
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
    QByteArray rest = buffer.mid(headEnd + 4);
    auto readMore = [&]() {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(remaining(deadline)))
            return false;
        rest += m_socket->readAll();
        return true;
    };
    if (chunked) {
        QByteArray body;
        for (;;) {
            qsizetype eol;
            while ((eol = rest.indexOf("\r\n")) < 0)
                if (!readMore())
                    return lost(u"the answer was cut off"_s);
            const qint64 size = rest.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return lost(u"a malformed answer"_s);
            while (rest.size() < eol + 2 + size + 2)
                if (!readMore())
                    return lost(u"the answer was cut off"_s);
            if (size == 0)
                break;
            body += rest.mid(eol + 2, size);
            rest.remove(0, eol + 2 + size + 2);
        }
        r.body = body;
    } else if (length >= 0) {
        while (rest.size() < length)
            if (!readMore())
                return lost(u"the answer was cut off"_s);
        r.body = rest.left(length);
    } else {
        while (readMore()) {
        }
        r.body = rest;
        close = true;
    }
    r.outcome = Response::Answered;
    if (close)
        drop();
    return r;
}
