/*
 * Reads the device's database for the panel. DeviceMemory opens a reader for one reading of the
 * fiscal memory, journal and values, or of one journal text. TapeRecordReader opens its reader on
 * first use and keeps it for later reads of print lines and pictures.
 */
#include "DeviceMemory.h"

#include <QFileInfo>

QString DeviceMemory::databasePath(const QString &dataDirectory)
{
    return DeviceStore::databasePath(dataDirectory);
}

DeviceMemory DeviceMemory::read(const QString &dataDirectory)
{
    DeviceMemory memory;
    const QString path = databasePath(dataDirectory);
    // No database: exists stays false, with no error and empty lists.
    if (!QFileInfo(path).isFile())
        return memory;
    memory.exists = true;
    DeviceStore::Reader reader(path);
    memory.zReports = reader.zReports();
    memory.journal = reader.journalHeadings();
    memory.values = reader.values();
    memory.error = reader.error();
    return memory;
}

QString DeviceMemory::journalText(const QString &dataDirectory, qint64 kpk, QString *error)
{
    DeviceStore::Reader reader(databasePath(dataDirectory));
    const QString out = reader.journalText(kpk);
    if (error)
        *error = reader.error();
    return out;
}

TapeRecordReader::TapeRecordReader(const QString &dataDirectory)
    : m_path(DeviceMemory::databasePath(dataDirectory))
{
}

TapeRecordReader::~TapeRecordReader() = default;

bool TapeRecordReader::open()
{
    // Opened once; later calls repeat the first outcome without retrying.
    if (m_opened)
        return m_error.isEmpty();
    m_opened = true;
    if (!QFileInfo(m_path).isFile())
        return true; // no device yet: no records
    m_db = std::make_unique<DeviceStore::Reader>(m_path);
    m_hasRecords = m_db->hasTapeRecords();
    m_error = m_db->error();
    return m_error.isEmpty();
}

bool TapeRecordReader::read(qint64 from, qint64 to,
                            const std::function<void(qint64, QByteArrayView, QByteArrayView)> &row)
{
    if (!open())
        return false;
    // An empty or inverted range reads nothing.
    if (!m_hasRecords || to <= from)
        return true;
    const bool read = m_db->tapeRecords(from, to, row);
    if (!read)
        m_error = m_db->error();
    return read;
}

std::optional<QByteArray> TapeRecordReader::picture(qint64 id)
{
    if (!open() || !m_hasRecords)
        return std::nullopt;
    return m_db->tapePicture(id);
}
