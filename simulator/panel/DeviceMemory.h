#pragma once

#include "DeviceStore.h"

#include <QHash>
#include <QString>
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
