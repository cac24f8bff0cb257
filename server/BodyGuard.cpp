/*
 * Counts what a client sends on one connection alongside the HTTP parser, and closes the
 * connection with 413 or 431 once a request outgrows the limits. The guard, a child of the socket,
 * peeks at each readyRead and splits the stream into head and body. Bytes past a Content-Length
 * body are kept for the next request, and requestDone must be called after each delivered request
 * to restart counting from them. After a rejection, everything further is drained and dropped.
 */
#include "BodyGuard.h"

#include <QTcpSocket>

namespace {

// Dynamic property of the socket that holds its guard, so of() can find the guard from the socket
// alone.
const char *const kGuardProperty = "tarvikBodyGuard";

} // namespace

BodyGuard::BodyGuard(QTcpSocket *socket, qint64 bodyLimit, Rejected rejected)
    : QObject(socket), m_socket(socket), m_limit(bodyLimit), m_rejected(std::move(rejected))
{
}

void BodyGuard::watch(QTcpSocket *socket, qint64 bodyLimit, Rejected rejected)
{
    // Parented to the socket, the guard is deleted with it; connecting here, before the parser,
    // makes its slot run first on each readyRead.
    auto *guard = new BodyGuard(socket, bodyLimit, std::move(rejected));
    socket->setProperty(kGuardProperty, QVariant::fromValue(static_cast<QObject *>(guard)));
    connect(socket, &QIODevice::readyRead, guard, &BodyGuard::readyRead);
}

BodyGuard *BodyGuard::of(QTcpSocket *socket)
{
    return qobject_cast<BodyGuard *>(socket->property(kGuardProperty).value<QObject *>());
}

void BodyGuard::requestDone()
{
    // Copied before the reset because bytes already past the finished body are the start of the
    // next request, and they are fed back in as its head.
    const QByteArray next = m_next;
    m_head.clear();
    m_next.clear();
    m_headDone = false;
    m_contentLength = -1;
    m_chunked = false;
    m_body = 0;
    m_sinceDone = 0;
    m_method.clear();
    m_path.clear();
    if (!next.isEmpty())
        take(next);
}

void BodyGuard::readyRead()
{
    if (m_rejectedOnce) {
        m_socket->readAll(); // what a refused client still sends is dropped
        return;
    }
    // peek leaves the bytes in the socket's buffer for the parser's slot, which runs after this
    // one.
    take(m_socket->peek(m_socket->bytesAvailable()));
}

void BodyGuard::take(const QByteArray &bytes)
{
    m_sinceDone += bytes.size();
    if (m_blind) {
        // With a limit of 1 MiB, the connection is cut once more than 1,114,112 bytes arrive
        // before the next requestDone.
        if (m_sinceDone > m_limit + MaxHead)
            reject(413, "запрос больше, чем принимает сервер");
        return;
    }
    if (!m_headDone) {
        m_head += bytes;
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > MaxHead)
                reject(431, "заголовок запроса больше 64 КБ");
            return;
        }
        const QByteArray rest = m_head.mid(end + 4);
        m_head.truncate(end + 4);
        parseHead();
        if (m_rejectedOnce)
            return;
        m_headDone = true;
        m_body = 0;
        if (!rest.isEmpty()) {
            // Subtracted here because the recursive call adds them back, so they count once: 100
            // bytes with an 80-byte head leave m_sinceDone at 100.
            m_sinceDone -= rest.size();
            take(rest);
        }
        return;
    }
    if (m_chunked || m_contentLength < 0) {
        m_body += bytes.size();
        if (m_body > m_limit + (m_chunked ? MaxHead : 0))
            reject(413, "тело запроса больше, чем принимает сервер");
        return;
    }
    // Bytes past the declared length belong to the next request: with Content-Length 10, 6 bytes
    // seen and 8 arriving, 4 go to m_next.
    const qint64 wanted = m_contentLength - m_body;
    if (bytes.size() <= wanted) {
        m_body += bytes.size();
    } else {
        m_body = m_contentLength;
        m_next += bytes.mid(wanted);
        if (m_next.size() > MaxHead)
            m_next.truncate(MaxHead);
    }
}

void BodyGuard::parseHead()
{
    const QList<QByteArray> lines = m_head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    m_method = request.value(0);
    m_path = request.value(1);
    bool expectContinue = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // A length that does not parse or is negative cannot mark where the body ends, so the
            // guard falls back to counting only.
            if (!ok || n < 0) {
                m_blind = true;
                continue;
            }
            m_contentLength = n;
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_chunked = true;
        } else if (name == "expect" && value.toLower() == "100-continue") {
            expectContinue = true;
        }
    }
    // A declared body over the limit is refused from the head alone, before any of it is sent.
    if (m_contentLength > m_limit) {
        reject(413, "тело запроса больше, чем принимает сервер");
        return;
    }
    if (m_chunked)
        m_blind = true; // where this body ends cannot be told without decoding it; counted from here on
    if (expectContinue)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
}

void BodyGuard::reject(int status, const QByteArray &reason)
{
    m_rejectedOnce = true;
    const QByteArray text = status == 413 ? "Payload Too Large" : "Request Header Fields Too Large";
    const QByteArray body = "{\"error\":\"" + reason + "\"}";
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + text +
                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // The HTTP parser reads no more of this connection; what is left is dropped and the connection closed
    // once the answer is sent.
    disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
    connect(m_socket, &QIODevice::readyRead, this, &BodyGuard::readyRead);
    // Committing any read transaction left open makes the readAll below drop the buffered bytes
    // for good.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    m_socket->disconnectFromHost();
    // method and path are empty when the head was never parsed, as in a 431.
    if (m_rejected)
        m_rejected(status, m_method, m_path);
}
