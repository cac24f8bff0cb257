/*
 * Shows a call journal as a five-column table in which row r stands for the call with serial
 * m_first + r, and m_count rows are shown. Journal appends lead to sync(), either at once or
 * through the single-shot m_refresh timer, which is paced by m_lastSync and the refresh interval.
 * Freezing stops sync() so the rows stay put until thawed. Each row's texts are formatted on first
 * use and cached by serial. Every row accessor returns empty for a row whose serial the journal
 * has already dropped.
 */
#include "CallLogModel.h"

#include "CallJournal.h"
#include "CallSyntax.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

CallLogModel::CallLogModel(CallJournal &journal, QObject *parent)
    : QAbstractTableModel(parent), m_journal(journal), m_first(journal.firstSerial())
{
    // The model starts with the journal's current calls as rows, beginning at its first serial.
    m_count = int(journal.size());
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        // A frozen model can still have a timer pending, so the timeout checks again before
        // syncing.
        if (!m_frozen)
            sync();
    });
    connect(&journal, &CallJournal::appended, this, &CallLogModel::journalAppended);
    connect(&journal, &CallJournal::cleared, this, [this] {
        // Both the pending refresh and the cached texts are dropped before the reset, so neither
        // survives it.
        m_refresh.stop();
        m_texts.clear();
        beginResetModel();
        m_first = m_journal.firstSerial();
        m_count = 0;
        endResetModel();
    });
}

void CallLogModel::setRefreshInterval(int msecs)
{
    m_interval = std::max(0, msecs);
    // Turning pacing off while a refresh waits brings the rows up to date now, instead of waiting
    // for the timer.
    if (m_interval == 0 && m_refresh.isActive()) {
        m_refresh.stop();
        if (!m_frozen)
            sync();
    }
}

void CallLogModel::refresh()
{
    m_refresh.stop();
    if (!m_frozen)
        sync();
}

void CallLogModel::journalAppended()
{
    // A running timer already covers this call, so a burst of appends costs one check each.
    if (m_frozen || m_refresh.isActive())
        return;
    if (m_interval == 0 || !m_lastSync.isValid() || m_lastSync.elapsed() >= m_interval) {
        sync();
        return;
    }
    // With an interval of 100 and a last sync 30 ms ago, the timer waits 70 ms. The minimum of 1
    // covers elapsed time that grew past the interval between the two reads.
    m_refresh.start(int(std::max<qint64>(1, m_interval - m_lastSync.elapsed())));
}

void CallLogModel::sync()
{
    m_lastSync.start();
    // Rows whose calls the journal has dropped go first, then the new calls are added.
    const qint64 first = m_journal.firstSerial();
    if (first > m_first) {
        // The count is clamped to the rows shown. With m_first 10, m_count 5 and first 20, five
        // rows go, and the next step moves m_first from 15 to 20.
        const int gone = int(std::min<qint64>(first - m_first, m_count));
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            m_count -= gone;
            m_first += gone;
            endRemoveRows();
        }
        m_first = std::max(m_first, first);
    }
    // Rows are only appended here, from the old count up to the journal's next serial.
    const int wanted = int(m_journal.nextSerial() - m_first);
    if (wanted > m_count) {
        beginInsertRows({}, m_count, wanted - 1);
        m_count = wanted;
        endInsertRows();
    }
}

void CallLogModel::setFrozen(bool frozen)
{
    m_frozen = frozen;
    if (!frozen) {
        m_refresh.stop();
        sync();
    }
}

int CallLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int CallLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CallLogModel::argumentsText(const DriverCall &call)
{
    QStringList parts;
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        QString text = CallSyntax::formatValue(call.arguments.at(i));
        // A by-reference argument the driver wrote: the value it wrote.
        if (i < call.outputs.size()) {
            const QString after = CallSyntax::formatValue(call.outputs.at(i));
            if (after != text)
                text += u" → "_s + after;
        }
        parts << text;
    }
    return parts.join(u", "_s);
}

QString CallLogModel::resultText(const DriverCall &call)
{
    return call.error.isEmpty() ? CallSyntax::formatValue(call.result) : u"Ошибка: "_s + call.error;
}

const QStringList &CallLogModel::texts(qint64 serial) const
{
    if (const QStringList *kept = m_texts.object(serial))
        return *kept;
    const CallJournal::Entry &e = m_journal.bySerial(serial);
    // The duration goes from nanoseconds to milliseconds with three decimals, so 1234567 becomes
    // "1.235".
    auto *row = new QStringList{QDateTime::fromMSecsSinceEpoch(e.msecsSinceEpoch).toString(u"HH:mm:ss.zzz"_s),
                                e.call.operation, argumentsText(e.call), resultText(e.call),
                                QString::number(double(e.call.nanoseconds) / 1e6, 'f', 3)};
    m_texts.insert(serial, row);
    return *row;
}

QStringList CallLogModel::rowTexts(int row) const
{
    if (row < 0 || row >= m_count || m_first + row < m_journal.firstSerial())
        return {};
    return texts(m_first + row);
}

QString CallLogModel::replayLine(int row) const
{
    if (row < 0 || row >= m_count || m_first + row < m_journal.firstSerial())
        return {};
    const CallJournal::Entry &e = m_journal.bySerial(m_first + row);
    QList<bool> written;
    for (qsizetype i = 0; i < e.call.arguments.size(); ++i)
        written << (i < e.call.outputs.size() && CallSyntax::formatValue(e.call.outputs.at(i)) !=
                                                     CallSyntax::formatValue(e.call.arguments.at(i)));
    return CallSyntax::formatCall(e.call, written) + u"  # "_s +
           QDateTime::fromMSecsSinceEpoch(e.msecsSinceEpoch).toString(Qt::ISODateWithMs);
}

QVariant CallLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count || m_first + index.row() < m_journal.firstSerial())
        return {};
    // The tooltip shows the same text as the cell.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The operation is what the filter reads, row by row: taken as it is, nothing formatted.
        if (index.column() == Operation)
            return m_journal.bySerial(m_first + index.row()).call.operation;
        return texts(m_first + index.row()).value(index.column());
    }
    // Only the duration column is right-aligned, so its decimals line up.
    if (role == Qt::TextAlignmentRole && index.column() == Duration)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CallLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time:
        return u"Время"_s;
    case Operation:
        return u"Операция"_s;
    case Arguments:
        return u"Аргументы"_s;
    case Result:
        return u"Результат"_s;
    case Duration:
        return u"Длительность, мс"_s;
    default:
        return {};
    }
}
