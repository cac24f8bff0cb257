#include "ServerOptions.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

QString xdgHome(const char *variable, const QString &fallback)
{
    const QString v = qEnvironmentVariable(variable);
    return v.isEmpty() ? QDir::homePath() + u'/' + fallback : v;
}

} // namespace

QString ServerOptions::defaultTokenFile()
{
    return xdgHome("XDG_CONFIG_HOME", u".config"_s) + u"/tarvik/server/token"_s;
}

QString ServerOptions::defaultStateDirectory()
{
    return xdgHome("XDG_STATE_HOME", u".local/state"_s) + u"/tarvik/server"_s;
}

QString ServerOptions::usage()
{
    return u"usage: tarvik-server [--listen ADDR:PORT] [--token-file FILE] [--progid ID]\n"
           "                     [--tls-cert FILE --tls-key FILE] [--insecure] [--allow-files]\n"
           "                     [--lease SECONDS] [--state-dir DIR] [--allow-origin ORIGIN]...\n"
           "\n"
           "Serves the fiscal registrar's driver (default ProgID " TARVIK_PROGID ") over HTTP: the API "
           "under\n"
           "/api/v1 (described at /api/v1/openapi.json) and an admin page at /.\n"
           "\n"
           "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8402; port 0 picks a free one)\n"
           "  --token-file FILE    bearer tokens, one a line (default $XDG_CONFIG_HOME/tarvik/server/token,\n"
           "                       created with a random token when missing)\n"
           "  --tls-cert FILE      PEM certificate (chain) for HTTPS, with --tls-key FILE its private key\n"
           "  --insecure           allow plain HTTP on an address other than the loopback\n"
           "  --allow-files        allow operations that name files on this computer (SetLogFile, "
           "LoadImage...)\n"
           "  --lease SECONDS      how long a client's open document holds the device without a call\n"
           "                       (default 30)\n"
           "  --state-dir DIR      where the record of idempotency keys is kept\n"
           "                       (default $XDG_STATE_HOME/tarvik/server)\n"
           "  --allow-origin URL   a web page origin allowed to call the API from a browser (repeatable)\n"
           "  --help, --version\n"
           "\n"
           "The device password is $TARVIK_PASSWORD, or the build's default password when it is not set.\n"
           "Exit status: 0 stopped by SIGTERM/SIGINT, 1 could not start, 2 usage error.\n"_s;
}

std::optional<std::pair<QHostAddress, quint16>> ServerOptions::parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        return std::nullopt;
    return std::make_pair(address, quint16(port));
}

ServerOptions::Parsed ServerOptions::parse(const QStringList &arguments)
{
    auto error = [](const QString &message) { return Parsed{Outcome::Error, message}; };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        QString value;
        auto next = [&]() {
            if (i + 1 >= arguments.size())
                return false;
            value = arguments.at(++i);
            return true;
        };
        if (a == u"--help"_s || a == u"-h"_s)
            return {Outcome::Help, {}};
        if (a == u"--version"_s)
            return {Outcome::Version, {}};
        if (a == u"--insecure"_s) {
            insecure = true;
        } else if (a == u"--allow-files"_s) {
            allowFiles = true;
        } else if (a == u"--listen"_s) {
            if (!next())
                return error(u"--listen needs ADDR:PORT"_s);
            const auto listen = parseListen(value);
            if (!listen)
                return error(u"--listen %1: expected ADDR:PORT, e.g. 127.0.0.1:8402"_s.arg(value));
            address = listen->first;
            port = listen->second;
        } else if (a == u"--token-file"_s) {
            if (!next() || value.isEmpty())
                return error(u"--token-file needs a file name"_s);
            tokenFile = value;
        } else if (a == u"--state-dir"_s) {
            if (!next() || value.isEmpty())
                return error(u"--state-dir needs a folder"_s);
            stateDirectory = value;
        } else if (a == u"--progid"_s) {
            if (!next() || value.isEmpty())
                return error(u"--progid needs a ProgID"_s);
            progId = value;
        } else if (a == u"--tls-cert"_s) {
            if (!next() || value.isEmpty())
                return error(u"--tls-cert needs a file name"_s);
            tlsCertificate = value;
        } else if (a == u"--tls-key"_s) {
            if (!next() || value.isEmpty())
                return error(u"--tls-key needs a file name"_s);
            tlsKey = value;
        } else if (a == u"--lease"_s) {
            bool ok = false;
            if (!next() || (leaseSeconds = value.toInt(&ok), !ok) || leaseSeconds < 1 || leaseSeconds > 86400)
                return error(u"--lease needs a number of seconds from 1 to 86400"_s);
        } else if (a == u"--allow-origin"_s) {
            if (!next() || !(value.startsWith(u"http://"_s) || value.startsWith(u"https://"_s)))
                return error(u"--allow-origin needs an origin such as https://shop.example"_s);
            allowedOrigins << value;
        } else {
            return error(u"unknown option %1"_s.arg(a));
        }
    }
    if (tlsCertificate.isEmpty() != tlsKey.isEmpty())
        return error(u"--tls-cert and --tls-key go together"_s);
    if (tokenFile.isEmpty())
        tokenFile = defaultTokenFile();
    if (stateDirectory.isEmpty())
        stateDirectory = defaultStateDirectory();
    return {};
}

QString ServerOptions::problem() const
{
    if (!address.isLoopback() && !tls() && !insecure)
        return u"%1 is not a loopback address: give --tls-cert and --tls-key for HTTPS, or --insecure to "
               "serve plain HTTP on it"_s.arg(address.toString());
    return {};
}

QString ServerOptions::url() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return (tls() ? u"https://"_s : u"http://"_s) + host + u':' + QString::number(port);
}
