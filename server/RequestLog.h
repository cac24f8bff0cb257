#pragma once

#include <QByteArray>
#include <QString>

// The server's request log: one line a request on standard error (the journal, under systemd) with the
// time, the client's address and name, method, path, status and duration. Never the token, the password,
// a body or a query; a card number that finds its way into a path shows by its last four digits.
namespace RequestLog {

// A path with every run of 12 to 19 digits (a card number) shown as "****" and its last four digits.
QString maskedPath(const QString &path);

QString line(const QString &peer, const QString &client, const QByteArray &method, const QString &path,
             int status, double milliseconds, bool replayed = false);

void write(const QString &line);

} // namespace RequestLog
