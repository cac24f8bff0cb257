#pragma once

#include <QString>

// The driver's two logs: the high-level log of calls and results and the low-level log of the
// exchange with the device. Each file is kept under its size limit: when it grows past LogFileSize,
// the oldest LogFileSizeDelta bytes (at least enough to get under the limit) are cut off.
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

    // Sets a log file; false when it cannot be opened for writing. A Windows path ("c:\x.log") names a
    // file of that name in the default log directory.
    bool setFile(Kind kind, const QString &path);
    QString file(Kind kind) const { return kind == LowLevel ? m_llPath : m_hlPath; }
    static QString resolvePath(const QString &path);
    static QString defaultDirectory();

    void write(Kind kind, const QString &line);

private:
    bool m_enabled = false;
    qint64 m_maxSize = 20000000;
    qint64 m_cutSize = 1000000;
    QString m_hlPath;
    QString m_llPath;
};
