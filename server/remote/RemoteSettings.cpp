/*
 * Reads the module's settings from the current user's registry key, starting from the defaults and
 * replacing each one only with a value that passes its check. A setting that is rejected or cannot
 * be read keeps its default and leaves its reason in problem, which holds the last such reason
 * found.
 */
#include "RemoteSettings.h"

#include "Registry.h"

#include <QFile>

using namespace Qt::StringLiterals;

RemoteSettings RemoteSettings::read()
{
    RemoteSettings s;
    Registry user(Registry::CurrentUser);
    if (!user.isValid()) {
        s.problem = user.errorString();
        return s;
    }
    auto text = [&](const QString &name) {
        const auto v = user.value(keyPath(), name);
        // A value stored as a DWORD reads as empty and so counts as unset.
        return v && v->type != RegistryValue::DWord ? v->text.trimmed() : QString();
    };
    if (const QString server = text(u"Server"_s); !server.isEmpty()) {
        const QUrl url(server);
        if (url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) &&
            !url.host().isEmpty())
            s.server = url;
        else
            s.problem = u"Server «%1» — не http://узел:порт и не https://узел:порт"_s.arg(server);
    }
    s.token = text(u"Token"_s).toUtf8();
    // TokenFile is used only when Token is empty; its token is the first word of the first line
    // that is neither blank nor a # comment.
    if (const QString file = text(u"TokenFile"_s); s.token.isEmpty() && !file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            s.problem = u"TokenFile %1: %2"_s.arg(file, f.errorString());
        } else {
            for (const QByteArray &raw : f.readAll().split('\n')) {
                const QByteArray line = raw.trimmed();
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                s.token = line.split(' ').first();
                break;
            }
        }
    }
    // Only a DWORD from 1 to 3600000 ms replaces the default of 15000.
    if (const auto t = user.value(keyPath(), u"TimeoutMs"_s);
        t && t->type == RegistryValue::DWord && t->dword > 0 && t->dword <= 3600000)
        s.timeoutMs = int(t->dword);
    if (const QString ca = text(u"CaFile"_s); !ca.isEmpty()) {
        s.caCertificates = QSslCertificate::fromPath(ca, QSsl::Pem);
        if (s.caCertificates.isEmpty())
            s.problem = u"в CaFile %1 нет сертификата PEM"_s.arg(ca);
    }
    return s;
}
