/*
 * Locates the simulated registrar's tape and reads it in slices for polling. Each slice ends at a
 * line boundary and carries the offset for the next call. path prefers the registry's
 * DataDirectory and otherwise uses the XDG data folder. read handles a missing file, a tape that
 * got shorter and a tail-first read.
 */
#include "TapeFile.h"

#include "Registry.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

QString TapeFile::path()
{
    Registry user(Registry::CurrentUser);
    const auto dir = user.value(u"Software\\QRM\\Tarvik Simulator"_s, u"DataDirectory"_s);
    // The registry value is used only when it is not a DWord and holds an absolute path. Anything
    // else falls back to XDG.
    QString data =
        dir && dir->type != RegistryValue::DWord && QDir::isAbsolutePath(dir->text) ? dir->text : QString();
    if (data.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        data = (xdg.isEmpty() ? QDir::homePath() + u"/.local/share"_s : xdg) + u"/tarvik/simulator"_s;
    }
    return data + u"/tape.txt"_s;
}

QJsonObject TapeFile::read(const QString &path, qint64 offset, qint64 limit, qint64 tail)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{u"offset"_s, 0}, {u"text"_s, QString()}, {u"reset"_s, offset > 0}, {u"missing"_s, true}};
    const qint64 size = f.size();
    bool reset = false;
    qint64 from = offset;
    if (from < 0) {
        // A negative offset starts tail bytes before the end. For example, a size of 100000 and a
        // tail of 65536 give a start of 34464.
        from = qMax<qint64>(0, size - tail);
    } else if (from > size) {
        // An offset past the end means the tape was replaced or truncated, so reading restarts at
        // 0 and reports reset.
        from = 0;
        reset = true;
    }
    f.seek(from);
    QByteArray bytes = f.read(qMin(limit, size - from));
    if (offset < 0 && from > 0) {
        // Start at a whole line.
        const qsizetype first = bytes.indexOf('\n');
        // A tail read may begin mid-line, so everything up to and including the first newline is
        // dropped. A chunk with no newline is dropped whole.
        const qsizetype skip = first < 0 ? bytes.size() : first + 1;
        bytes = bytes.mid(skip);
        from += skip;
    }
    // Up to the last whole line, so a line (and a character) is never cut.
    const qsizetype last = bytes.lastIndexOf('\n');
    // A trailing partial line is left out, and the returned offset points at its start so the next
    // call returns it whole. For example, bytes "a\nb" read from 0 give "a\n" and offset 2.
    bytes = last < 0 ? QByteArray() : bytes.left(last + 1);
    return {{u"offset"_s, from + bytes.size()}, {u"text"_s, QString::fromUtf8(bytes)}, {u"reset"_s, reset}};
}
