#include "TapeKeeper.h"

#include "DeviceState.h"

namespace {

// Bytes read or written at a time when a whole tape is checked or rebuilt.
constexpr qint64 Chunk = 1024 * 1024;

} // namespace

bool TapeKeeper::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool TapeKeeper::check(bool uncleanEnd)
{
    m_error.clear();
    if (!m_state.tape().open())
        return fail(m_state.tape().errorString());
    bool adopted = false;
    if (!adopt(&adopted))
        return false;
    const qint64 length = m_state.values().get(Key::tapeLength);
    const qint64 synced = m_state.values().get(Key::tapeSynced);
    // Lines just taken in are checked whole: what was read is what the file now must be.
    if (adopted || (uncleanEnd && synced < 0))
        return complete(0);
    // After an unclean end, everything printed since the tape was last synced, and its end before.
    return complete((uncleanEnd ? qMin(synced, length) : length) - TailCheck);
}

bool TapeKeeper::prepare(qint64 bytes)
{
    m_error.clear();
    PaperTape &tape = m_state.tape();
    const qint64 length = m_state.values().get(Key::tapeLength);
    if (!tape.open()) // still the file at the tape's path, and writable
        return fail(tape.errorString());
    const qint64 size = tape.size();
    if (size < 0)
        return fail(tape.errorString());
    // Behind (a write after a commit failed, the file was removed) or ahead: mended first.
    if (size != length && !complete(length))
        return false;
    if (!tape.reserve(length, bytes))
        return fail(tape.errorString());
    return true;
}

// A device that kept its tape before it stored the printed lines: the file's lines up to the accepted
// length are taken into the store once. When the file is shorter than that, the lines before the
// accepted length cannot be had: they are not stored, and the missing part is an error at the check.
bool TapeKeeper::adopt(bool *adopted)
{
    if (m_state.values().get(Key::tapeStoredFrom) >= 0)
        return true;
    *adopted = true;
    PaperTape &tape = m_state.tape();
    DeviceStore &store = m_state.store();
    const qint64 size = tape.size();
    if (size < 0)
        return fail(tape.errorString());
    qint64 length = m_state.values().get(Key::tapeLength);
    if (length < 0)
        length = size; // not known: the file as it is, in whole lines
    if (size < length) {
        m_state.values().set(Key::tapeStoredFrom, length);
        return true;
    }
    qint64 read = 0;
    qint64 stored = 0;
    QByteArray rest;
    while (read < length) {
        QByteArray chunk;
        if (!tape.readAt(read, qMin(Chunk, length - read), &chunk))
            return fail(tape.errorString());
        if (chunk.isEmpty())
            break;
        read += chunk.size();
        rest += chunk;
        const qsizetype end = rest.lastIndexOf('\n');
        if (end < 0)
            continue;
        QStringList lines = QString::fromUtf8(rest.constData(), end).split(u'\n');
        rest.remove(0, end + 1);
        stored = store.appendTapeLines(stored, lines);
        if (stored < 0)
            return fail(store.errorString());
    }
    // A last line without its line break was never a whole printed line: it goes.
    m_state.values().set(Key::tapeLength, stored);
    m_state.values().set(Key::tapeStoredFrom, 0);
    return true;
}

bool TapeKeeper::complete(qint64 checkFrom)
{
    PaperTape &tape = m_state.tape();
    DeviceStore &store = m_state.store();
    const qint64 length = m_state.values().get(Key::tapeLength);
    const qint64 storedFrom = m_state.values().get(Key::tapeStoredFrom);
    qint64 size = tape.size();
    if (size < 0)
        return fail(tape.errorString());
    if (size > length) {
        // Lines of no accepted command (a hand-made addition, a command whose commit failed).
        if (!tape.truncate(length))
            return fail(tape.errorString());
        size = length;
    }
    if (size < storedFrom)
        return fail(
            QStringLiteral("на ленте %1 байт из %2 принятых, а напечатанное до байта %3 устройство не "
                           "хранит: верните файл ленты или начните новое устройство")
                .arg(size)
                .arg(length)
                .arg(storedFrom));
    const qint64 start = qMax(storedFrom, qMin(checkFrom, size));
    if (start >= length)
        return true;
    qint64 first = store.tapeLineAt(start);
    if (first < storedFrom)
        first = storedFrom;

    // The stored lines from `first` on against the file; from the first that differs (or is missing or
    // cut short) on, the file is written from the store.
    qint64 expected = first;
    qint64 rewriteFrom = -1;
    QByteArray window; // file bytes from windowAt on
    qint64 windowAt = 0;
    QByteArray out; // bytes to write at outAt
    qint64 outAt = 0;
    QString problem;
    const bool read = store.readTapeLines(first, [&](qint64 at, QByteArrayView text) {
        if (at >= length)
            return false; // lines of the command being accepted
        if (at != expected) {
            problem = QStringLiteral("строки ленты устройства не сходятся у байта %1").arg(at);
            return false;
        }
        const qint64 bytes = text.size() + 1;
        expected += bytes;
        if (rewriteFrom < 0) {
            bool same = at + bytes <= size;
            if (same) {
                if (at < windowAt || at + bytes > windowAt + window.size()) {
                    windowAt = at;
                    if (!tape.readAt(at, qMax(Chunk, bytes), &window)) {
                        problem = tape.errorString();
                        return false;
                    }
                }
                const QByteArrayView onFile = QByteArrayView(window).sliced(at - windowAt, bytes);
                same = onFile.first(bytes - 1) == text && onFile.back() == '\n';
            }
            if (same)
                return true;
            rewriteFrom = at;
            outAt = at;
            window.clear();
            if (!tape.truncate(at)) {
                problem = tape.errorString();
                return false;
            }
        }
        out += text;
        out += '\n';
        if (out.size() >= Chunk) {
            if (!tape.writeAt(outAt, out)) {
                problem = tape.errorString();
                return false;
            }
            outAt += out.size();
            out.clear();
        }
        return true;
    });
    if (!read)
        return fail(problem.isEmpty() ? store.errorString() : problem);
    if (expected != length)
        return fail(QStringLiteral("строки ленты устройства кончаются у байта %1, принято %2")
                        .arg(expected)
                        .arg(length));
    if (!out.isEmpty() && !tape.writeAt(outAt, out))
        return fail(tape.errorString());
    return true;
}
