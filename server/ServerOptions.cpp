/*
 * Turns tarvik-server's arguments into the fields of ServerOptions, then supplies the default
 * token file and state folder from the XDG variables. parse walks the list once. An option that
 * takes a value consumes the next argument. The walk stops at the first error, --help or
 * --version. Once it returns Run, tokenFile and stateDirectory are never empty. problem and url
 * only read the parsed fields, so they are meant to be called after parse.
 */
#include "ServerOptions.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// An unset or empty variable both fall back to the home folder. For example, with XDG_CONFIG_HOME
// unset and home /home/u, defaultTokenFile gives /home/u/.config/tarvik/server/token.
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
    // TARVIK_PROGID is joined to the text by adjacent string-literal concatenation, so the macro
    // has to expand to a string literal.
    return u"Использование: tarvik-server [--listen АДРЕС:ПОРТ] [--token-file ФАЙЛ] [--progid ID]\n"
           "                     [--tls-cert ФАЙЛ --tls-key ФАЙЛ] [--insecure] [--allow-files]\n"
           "                     [--lease СЕКУНДЫ] [--state-dir ПАПКА] [--allow-origin ИСТОЧНИК]...\n"
           "\n"
           "Открывает драйвер фискального регистратора (ProgID по умолчанию " TARVIK_PROGID ") по HTTP:\n"
           "API под /api/v1 (описан в /api/v1/openapi.json) и страница администратора под /.\n"
           "\n"
           "  --listen АДРЕС:ПОРТ  где принимать запросы (по умолчанию 127.0.0.1:8402; порт 0 — любой\n"
           "                       свободный)\n"
           "  --token-file ФАЙЛ    токены доступа, по одному в строке (по умолчанию\n"
           "                       $XDG_CONFIG_HOME/tarvik/server/token; если его нет, он создаётся\n"
           "                       со случайным токеном)\n"
           "  --tls-cert ФАЙЛ      сертификат PEM (цепочка) для HTTPS, с --tls-key ФАЙЛ — его закрытый ключ\n"
           "  --insecure           разрешить простой HTTP на адресе, отличном от локального (loopback)\n"
           "  --allow-files        разрешить операции, называющие файлы этого компьютера (SetLogFile,\n"
           "                       LoadImage...)\n"
           "  --lease СЕКУНДЫ      сколько открытый документ клиента держит устройство без вызовов\n"
           "                       (по умолчанию 30)\n"
           "  --state-dir ПАПКА    где хранится запись ключей идемпотентности\n"
           "                       (по умолчанию $XDG_STATE_HOME/tarvik/server)\n"
           "  --allow-origin URL   источник веб-страницы, которой разрешено вызывать API из браузера\n"
           "                       (можно повторять)\n"
           "  --help               показать эту справку\n"
           "  --version            показать версию\n"
           "\n"
           "Пароль устройства берётся из $TARVIK_PASSWORD, а если она не задана, — пароль сборки\n"
           "по умолчанию.\n"
           "Коды выхода: 0 остановлен сигналом SIGTERM/SIGINT, 1 не удалось запуститься, 2 ошибка\n"
           "в командной строке.\n"_s;
}

std::optional<std::pair<QHostAddress, quint16>> ServerOptions::parseListen(const QString &text)
{
    // The last colon is taken so that the colons of an IPv6 address stay in the host: "[::1]:8402"
    // splits into "[::1]" and "8402". A position of 0 or less rejects both a missing colon and an
    // empty host such as ":8402".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool ok = false;
    // toUInt fails on an empty or non-numeric port. Port 0 passes and means any free port.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    // Only the name localhost is accepted, and it maps to IPv4 127.0.0.1. Any other text must be a
    // numeric address that setAddress accepts.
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
        // next() moves i past the value it takes, so the loop never reads a value as an option. It
        // returns false when the option is the last argument.
        auto next = [&]() {
            if (i + 1 >= arguments.size())
                return false;
            value = arguments.at(++i);
            return true;
        };
        // Help and Version return at once. Options after them go unchecked, but an error earlier
        // in the list has already returned.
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
                return error(u"после --listen нужен АДРЕС:ПОРТ"_s);
            const auto listen = parseListen(value);
            if (!listen)
                return error(u"--listen %1: нужен АДРЕС:ПОРТ, например 127.0.0.1:8402"_s.arg(value));
            address = listen->first;
            port = listen->second;
        } else if (a == u"--token-file"_s) {
            if (!next() || value.isEmpty())
                return error(u"после --token-file нужно имя файла"_s);
            tokenFile = value;
        } else if (a == u"--state-dir"_s) {
            if (!next() || value.isEmpty())
                return error(u"после --state-dir нужна папка"_s);
            stateDirectory = value;
        } else if (a == u"--progid"_s) {
            if (!next() || value.isEmpty())
                return error(u"после --progid нужен ProgID"_s);
            progId = value;
        } else if (a == u"--tls-cert"_s) {
            if (!next() || value.isEmpty())
                return error(u"после --tls-cert нужно имя файла"_s);
            tlsCertificate = value;
        } else if (a == u"--tls-key"_s) {
            if (!next() || value.isEmpty())
                return error(u"после --tls-key нужно имя файла"_s);
            tlsKey = value;
        } else if (a == u"--lease"_s) {
            bool ok = false;
            // The comma expression stores the number before checking it. For example, "0" converts
            // fine but fails the 1..86400 range.
            if (!next() || (leaseSeconds = value.toInt(&ok), !ok) || leaseSeconds < 1 || leaseSeconds > 86400)
                return error(u"после --lease нужно число секунд от 1 до 86400"_s);
        } else if (a == u"--allow-origin"_s) {
            // Only the scheme prefix is checked. The value is kept as given, and every repetition
            // adds another origin.
            if (!next() || !(value.startsWith(u"http://"_s) || value.startsWith(u"https://"_s)))
                return error(u"после --allow-origin нужен источник, например https://shop.example"_s);
            allowedOrigins << value;
        } else {
            return error(u"неизвестный параметр %1"_s.arg(a));
        }
    }
    // Either both TLS files are given or neither is. The key alone would not turn tls() on,
    // because tls() looks only at the certificate.
    if (tlsCertificate.isEmpty() != tlsKey.isEmpty())
        return error(u"--tls-cert и --tls-key задаются вместе"_s);
    // Defaults are applied after the loop, so an explicit --token-file or --state-dir wins
    // wherever it appears.
    if (tokenFile.isEmpty())
        tokenFile = defaultTokenFile();
    if (stateDirectory.isEmpty())
        stateDirectory = defaultStateDirectory();
    // An empty Parsed means Outcome::Run with no message.
    return {};
}

QString ServerOptions::problem() const
{
    if (!address.isLoopback() && !tls() && !insecure)
        return u"%1 — не локальный адрес (loopback): задайте --tls-cert и --tls-key для HTTPS или "
               u"--insecure, "
               "чтобы принимать на нём простой HTTP"_s.arg(address.toString());
    return {};
}

QString ServerOptions::url() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return (tls() ? u"https://"_s : u"http://"_s) + host + u':' + QString::number(port);
}
