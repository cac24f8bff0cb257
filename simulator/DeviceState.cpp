#include "DeviceState.h"

DeviceState::DeviceState(const SimulatorSettings &settings) : m_settings(settings) {}

void DeviceState::beginCommand()
{
    m_values.beginChanges();
    m_document.beginCommand();
}

void DeviceState::undoChanges()
{
    m_values.undoChanges();
    m_document.undoChanges();
}

bool DeviceState::reprintAfterPaperOut()
{
    if (!m_document.isOpen() || !m_values.get(Key::docPaperOut) || m_settings.faultPaperEnd ||
        m_settings.faultPrinterError)
        return false;
    // The line the paper ran out on is printed again at the top of the new paper, and the document goes
    // on. It is a line of the document as printed (its text in the ЭКЛЗ follows the paper).
    const QStringList printed = m_store.documentPrint();
    if (!printed.isEmpty())
        m_document.printLine(printed.last());
    m_values.set(Key::docPaperOut, 0);
    return true;
}

void DeviceState::loadState()
{
    m_values.load();
    m_document.load();
}

void DeviceState::forget()
{
    m_values.forget();
    m_document.forget();
}

void DeviceState::closeDevice()
{
    if (m_store.isOpen() && m_settings.synchronous != 1) {
        if (!m_tape.sync()) {
            m_log.write(DriverLog::HighLevel,
                        QStringLiteral("лента %1: %2").arg(m_tape.file(), m_tape.errorString()));
        } else if (!m_store.inTransaction() && m_tape.size() == m_values.get(Key::tapeLength)) {
            // The tape is on the disk up to here: after an unclean end only what follows is checked.
            const QString synced = QString::number(m_values.get(Key::tapeLength));
            if (m_values.get(Key::tapeSynced) != m_values.get(Key::tapeLength) &&
                (!m_store.begin() || !m_store.putValue(Key::tapeSynced.name(), synced) || !m_store.commit()))
                m_store.rollback();
        }
    }
    m_tape.close();
    m_store.close();
}

void DeviceState::openBusinessDayIfNeeded()
{
    if (m_values.get(Key::dayOpen))
        return;
    m_values.set(Key::dayOpen, 1);
    m_values.set(Key::dayStart, m_clock.nowText());
    m_values.set(Key::dayNumber, m_values.get(Key::zReports) + 1);
}

void DeviceState::appendJournal(int docType, qint64 total, const QStringList &text)
{
    // A model without ЭКЛЗ still keeps the journal: the reports are what it lacks.
    const qint64 kpk = m_values.get(Key::eklzKpk) + 1;
    m_values.set(Key::eklzKpk, kpk);
    m_values.add(Key::eklzRecords, 1);
    const QDateTime t = m_clock.now();
    m_values.set(Key::eklzLast, t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    JournalEntry e;
    e.kpk = kpk;
    e.shift = m_values.get(Key::dayNumber);
    e.documentNumber = m_values.get(Key::allDocuments);
    e.documentType = docType;
    e.date = t.toString(QStringLiteral("yyyy-MM-dd"));
    e.time = t.toString(QStringLiteral("HH:mm"));
    e.total = total;
    e.text = text.join(u'\n');
    m_store.appendJournal(e);
}
