#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The driver's two logs: the high-level log of calls and results and the low-level log of the
// exchange with the device. Each file is kept under its size limit: when it grows past LogFileSize,
// the oldest LogFileSizeDelta bytes (at least enough to get under the limit) are cut off.
//
// A log starts with a header line (a time and "--- Tarvik driver log ---"), kept when the log is cut.
// Only an empty file or one that starts with the header is written to, so a log name that points at
// another file (the device's database, a document) never appends to it or cuts it. New files are the
// owner's only (0600), and so are the folders made for them.
class DriverLog
{
public:
    enum Kind { LowLevel = 1, HighLevel = 2 };

    void setEnabled(bool on) { m_enabled = on; }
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

private:
    // Opens the log for writing when it is an empty file or a log; false with m_error otherwise.
    bool openLog(QFile &f, QByteArray *header);

    bool m_enabled = false;
    qint64 m_maxSize = 20000000;
    qint64 m_cutSize = 1000000;
    QString m_hlPath;
    QString m_llPath;
    QString m_error;
};
