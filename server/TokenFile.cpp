/*
 * Loads the server's bearer tokens. A missing file is first created with one random token,
 * owner-only. A file with any group or other permission bit is refused. Only a SHA-256 digest of
 * each token is kept, together with a client name and an id made of the first 16 hex digits of
 * that digest. find hashes the presented token and checks it against every stored digest.
 */
#include "TokenFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray digestOf(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// Compares two digests of equal length without stopping at the first difference.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // The differences are ORed over all bytes, so the running time does not depend on where the
    // first mismatch is.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

bool createPrivateFile(const QString &path, const QByteArray &text, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = u"не удаётся создать папку %1"_s.arg(dir);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes creation fail if the path appeared after the existence check, instead of
    // writing into that file. Mode 0600 can only be narrowed by the umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = u"не удаётся создать %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        // On a failed write the partial file is removed, so a later start does not load a
        // truncated token.
        if (n <= 0) {
            *error = u"не удаётся записать %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    return true;
}

} // namespace

QByteArray TokenFile::newFileText()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // 32 bytes are filled as 8 random quint32 words, which gives a 64-character hex token.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return "# Bearer tokens of tarvik-server: one a line, optionally followed by a blank and a client "
           "name.\n" +
           bytes.toHex() + "\n";
}

std::optional<TokenFile> TokenFile::load(const QString &path, QString *error, bool *created)
{
    if (created)
        *created = false;
    if (!QFileInfo::exists(path)) {
        if (!createPrivateFile(path, newFileText(), error))
            return std::nullopt;
        if (created)
            *created = true;
    }
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *error = u"не удаётся прочитать %1: %2"_s.arg(path, QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    // For example, a mode of 0644 or 0640 has bits in 077 and is rejected, even though the file is
    // readable.
    if ((st.st_mode & 077) != 0) {
        *error = u"%1 могут читать не только его владелец; закройте его командой: chmod 600 %1"_s.arg(path);
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"не удаётся прочитать %1: %2"_s.arg(path, f.errorString());
        return std::nullopt;
    }
    TokenFile file;
    int number = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // number counts only token lines, so the default name "token 2" refers to the second
        // token, not counting comments or blanks.
        ++number;
        const qsizetype blank = line.indexOf(' ');
        const QByteArray token = blank < 0 ? line : line.left(blank);
        QString name = blank < 0 ? QString() : QString::fromUtf8(line.mid(blank + 1)).simplified();
        if (name.isEmpty())
            name = u"token %1"_s.arg(number);
        const QByteArray digest = digestOf(token);
        // The id comes from the digest, so it can scope idempotency keys without the token itself
        // being stored or shown.
        file.m_tokens.append({digest, {name, QString::fromLatin1(digest.toHex().left(16))}});
        if (file.m_first.isEmpty())
            file.m_first = token;
    }
    if (file.m_tokens.isEmpty()) {
        *error = u"в %1 нет ни одного токена"_s.arg(path);
        return std::nullopt;
    }
    return file;
}

std::optional<TokenFile::Client> TokenFile::find(const QByteArray &token) const
{
    // The presented token is hashed once. Because of the !found guard, duplicate tokens resolve to
    // the first entry.
    const QByteArray digest = digestOf(token);
    std::optional<Client> found;
    for (const Entry &e : m_tokens) // every entry is compared, whichever matches
        if (sameDigest(e.digest, digest) && !found)
            found = e.client;
    return found;
}
