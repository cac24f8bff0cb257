#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

class QTcpSocket;

// Watches what a client sends on a connection before the HTTP parser keeps it: a body over the limit
// (declared by Content-Length or sent) is answered 413 at once and the connection closed, so the server
// never holds more than the limit of one request; a head over 64 KB is answered 431 the same way.
// "Expect: 100-continue" is answered so that clients waiting for it send their body at once.
//
// It reads the bytes as they arrive without taking them (QIODevice::peek), before the parser's own
// readyRead slot, and is told by the server when the parser has delivered a request.
class BodyGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxHead = 64 * 1024;

    using Rejected = std::function<void(int status, const QByteArray &method, const QByteArray &path)>;

    // Watches `socket` (call before anything else connects to its readyRead).
    static void watch(QTcpSocket *socket, qint64 bodyLimit, Rejected rejected);
    // The guard of a socket, or none.
    static BodyGuard *of(QTcpSocket *socket);

    // The parser has delivered the request the guard was watching: the next bytes are the next request.
    void requestDone();

private:
    BodyGuard(QTcpSocket *socket, qint64 bodyLimit, Rejected rejected);
    void readyRead();
    void take(const QByteArray &bytes);
    void parseHead();
    void reject(int status, const QByteArray &reason);

    QTcpSocket *m_socket;
    qint64 m_limit;
    Rejected m_rejected;
    QByteArray m_head; // the head of the current request, until its blank line
    bool m_headDone = false;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    qint64 m_body = 0;    // body bytes seen
    QByteArray m_next;    // bytes of the next request that came with this one
    bool m_blind = false; // after a chunked body: requests cannot be told apart, only counted
    qint64 m_sinceDone = 0;
    QByteArray m_method, m_path;
    bool m_rejectedOnce = false;
};
