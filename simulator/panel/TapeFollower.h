#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QFile;
class QFileSystemWatcher;
class QTimer;

// Follows a growing text file (the paper tape): reads what was appended since the last look, in whole
// lines. A file that got shorter or was replaced (a new device) is read again from its start. Looks when
// the file or its folder changes, and once a second in case a change went unnoticed.
class TapeFollower : public QObject
{
    Q_OBJECT

public:
    explicit TapeFollower(QObject *parent = nullptr);
    ~TapeFollower() override;

    void setFile(const QString &path); // starts over with that file
    QString file() const { return m_path; }

public slots:
    void poll(); // reads what was appended

signals:
    void restarted(); // the lines read so far are no longer the file's
    void linesAdded(const QStringList &lines);

private:
    void rewatch();
    void reset();

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_offset = 0;
    QByteArray m_partial;  // the start of a line whose end is not written yet
    QByteArray m_identity; // which file is open (device and inode)
    QFileSystemWatcher *m_watcher;
    QTimer *m_timer;
};
