#pragma once

#include "DeviceStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the device's memory holds, read from device.sqlite opened read-only: the program working with
// the device is never blocked (the database keeps a write-ahead log, readers do not stop its writer),
// and the connection is closed after each reading.
struct DeviceMemory
{
    bool exists = false; // the device has a database yet
    QString error;       // why it could not be read
    std::vector<ZReportRecord> zReports;
    std::vector<JournalEntry> journal; // without the text
    QHash<QString, QString> values;    // the device's values by their stored names

    static QString databasePath(const QString &dataDirectory);
    // The fiscal memory, the journal (without texts) and the device's values.
    static DeviceMemory read(const QString &dataDirectory);
    // The printed text of one journal entry.
    static QString journalText(const QString &dataDirectory, qint64 kpk, QString *error = nullptr);
};

// The print lines the device keeps beside the lines of its tape (tape_lines and tape_pictures in
// device.sqlite), read through a read-only connection held while the reader lives: a reading of the lines
// in view or of an export, never the device's lock. A device from before the print lines were kept has
// none: every line is then drawn as its text says, which is no error.
class TapeRecordReader
{
public:
    explicit TapeRecordReader(const QString &dataDirectory);
    ~TapeRecordReader();
    TapeRecordReader(const TapeRecordReader &) = delete;
    TapeRecordReader &operator=(const TapeRecordReader &) = delete;

    // Calls `row` with each line from offset `from` to `to` (excluded) that has a record: its offset, its
    // text as stored (UTF-8) and its record, in order. False (error() says why) when they could not be
    // read; true with no rows for a device without a database or without records.
    bool read(qint64 from, qint64 to,
              const std::function<void(qint64 at, QByteArrayView text, QByteArrayView record)> &row);
    // The record of a picture kept apart (PrintPictureRef's key); nothing when there is none.
    std::optional<QByteArray> picture(qint64 id);
    QString error() const { return m_error; }

private:
    bool open();

    QString m_path;
    std::unique_ptr<DeviceStore::Reader> m_db;
    bool m_opened = false;
    bool m_hasRecords = false;
    QString m_error;
};
