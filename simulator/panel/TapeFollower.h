#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QFile;
class QFileSystemWatcher;
class QTimer;

// Follows a growing text file (the paper tape): reads what was appended since the last look, in whole
// lines, a piece at a time (a long file is read in the background, between the window's events). A file
// that got shorter or was replaced (a new device) is read again from its start. Looks when the file or
// its folder changes, and once a second in case a change went unnoticed.
class TapeFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultPiece = 1024 * 1024;

    explicit TapeFollower(QObject *parent = nullptr);
    ~TapeFollower() override;

    void setFile(const QString &path); // starts over with that file (read from the next event on)
    QString file() const { return m_path; }
    qint64 offset() const { return m_offset; } // bytes read, in whole lines
    bool caughtUp() const { return !m_more; }  // all the file held at the last look is read
    void setPiece(qint64 bytes) { m_piece = bytes > 0 ? bytes : DefaultPiece; }

public slots:
    void poll(); // reads the next piece of what was appended

signals:
    void restarted(); // the lines read so far are no longer the file's
    // Lines read, with where each ends in the file (after its line break).
    void linesAdded(const QStringList &lines, const QList<qint64> &ends);
    void changed(); // the file grew, was cut or replaced (whether read yet or not)

private:
    void rewatch();
    void reset();
    void schedule();

    QString m_path;
    std::unique_ptr<QFile> m_file;
    qint64 m_offset = 0;
    qint64 m_seenSize = -1;
    qint64 m_piece = DefaultPiece;
    bool m_more = false;      // more of the file is to be read
    bool m_scheduled = false; // a poll is due at the next event
    QByteArray m_partial;     // the start of a line whose end is not written yet
    QByteArray m_identity;    // which file is open (device and inode)
    QFileSystemWatcher *m_watcher;
    QTimer *m_timer;
};
