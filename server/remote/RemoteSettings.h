#pragma once

#include <QSslCertificate>
#include <QString>
#include <QUrl>

// The remote driver module's settings, under HKEY_CURRENT_USER\Software\QRM\Tarvik Remote:
//   Server     string: http://host:port or https://host:port (default http://127.0.0.1:8402)
//   Token      string: the bearer token
//   TokenFile  string: a file whose first token line is the token (a server's token file will do)
//   TimeoutMs  DWORD: how long a call waits for the server (default 15000)
//   CaFile     string: a PEM file of certificates to trust for https besides the system's (a server's own
//              self-signed certificate)
struct RemoteSettings
{
    static QString keyPath() { return QStringLiteral("Software\\QRM\\Tarvik Remote"); }

    QUrl server = QUrl(QStringLiteral("http://127.0.0.1:8402"));
    QByteArray token;
    int timeoutMs = 15000;
    QList<QSslCertificate> caCertificates;
    QString problem; // a setting that could not be used

    static RemoteSettings read();
};
