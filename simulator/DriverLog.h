#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <span>

class QFile;

// The driver's two logs: the high-level log of calls and results and the low-level log of the
// exchange with the device. Each file is kept under its size limit: when it grows past LogFileSize,
// the oldest LogFileSizeDelta bytes (at least enough to get under the limit) are cut off.
//
// A log starts with a header line (a time and "--- Tarvik driver log ---"), kept when the log is cut.
// Only an empty file or one that starts with the header is written to, so a log name that points at
// another file (the device's database, a document) never appends to it or cuts it; a symbolic link, a pipe
// or a device at the log's place is not opened. A line is one line whatever its texts hold: control
// characters are escaped. New files are the owner's only (0600); no folder is made but the driver's own
// log folder (0700). A cut writes the kept part to a new file renamed over the log.
//
// A log is opened and its header checked once, at its first line, and kept open; it is opened again when
// its name changes or another file is found at its place (it was removed, moved, or cut by another
// program writing the same log).
class DriverLog
{
public:
    DriverLog();
    ~DriverLog();
    DriverLog(const DriverLog &) = delete;
    DriverLog &operator=(const DriverLog &) = delete;

    enum Kind { LowLevel = 1, HighLevel = 2 };

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setMaxSize(qint64 bytes) { m_maxSize = bytes > 0 ? bytes : m_maxSize; }
    void setCutSize(qint64 bytes) { m_cutSize = bytes >= 0 ? bytes : m_cutSize; }
    qint64 maxSize() const { return m_maxSize; }
    qint64 cutSize() const { return m_cutSize; }

    // Sets a log file; false when it cannot be opened for writing or is not a log (errorString() says
    // why). A Windows path ("c:\x.log") names a file of that name in the default log directory.
    bool setFile(Kind kind, const QString &path);
    QString errorString() const { return m_error; }
    static QString headerMark() { return QStringLiteral("--- Tarvik driver log ---"); }
    QString file(Kind kind) const { return kind == LowLevel ? m_llPath : m_hlPath; }
    static QString resolvePath(const QString &path);
    static QString defaultDirectory();

    void write(Kind kind, const QString &line);
    // Several lines of one moment, written together (one write at the log's end).
    void write(Kind kind, std::initializer_list<QString> lines);
    void write(Kind kind, std::span<const QString> lines);
    // The line as it is written: control characters as \n, \r, \t, \xHH (\uHHHH for the line and
    // paragraph separators).
    static QString escaped(const QString &line);

private:
    struct Open; // a log kept open
    Open &kept(Kind kind);
    // The kept log of this kind, opened when it is not open or no longer the file at `path`; null when
    // it cannot be opened.
    Open *openKept(Kind kind, const QString &path);
    QByteArray timestamp();

    // Opens the log for writing when it is an empty file or a log; false with m_error otherwise.
    bool openLog(QFile &f, QByteArray *header);
    void cut(QFile &f, const QString &path, const QByteArray &header);

    bool m_enabled = false;
    qint64 m_maxSize = 20000000;
    qint64 m_cutSize = 1000000;
    QString m_hlPath;
    QString m_llPath;
    QString m_error;
    std::unique_ptr<Open> m_kept[2];
    qint64 m_stampSecond = -1; // the second m_stamp was made for
    QByteArray m_stamp;        // "yyyy-MM-dd HH:mm:ss." of that second, local time
};
