#pragma once

#include "tarvik_driver.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// The command line of tarvik-server.
struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8402;
    QString tokenFile;      // default: $XDG_CONFIG_HOME/tarvik/server/token
    QString stateDirectory; // default: $XDG_STATE_HOME/tarvik/server
    QString progId = QString::fromLatin1(TARVIK_PROGID);
    QString tlsCertificate;
    QString tlsKey;
    bool insecure = false;
    bool allowFiles = false;
    int leaseSeconds = 30;
    QStringList allowedOrigins;

    enum class Outcome { Run, Help, Version, Error };
    struct Parsed
    {
        Outcome outcome = Outcome::Run;
        QString message; // the usage error
    };

    // `arguments` without the program name.
    Parsed parse(const QStringList &arguments);
    // Why the options cannot serve (empty when they can): a non-loopback address needs TLS or --insecure.
    QString problem() const;
    bool tls() const { return !tlsCertificate.isEmpty(); }
    QString url() const;

    static QString usage();
    static QString defaultTokenFile();
    static QString defaultStateDirectory();
    // "ADDR:PORT", "[v6]:PORT" or "localhost:PORT"; nothing when it is not one.
    static std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString &text);
};
