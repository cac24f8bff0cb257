#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QElapsedTimer>
#include <QTimer>

class CallJournal;

// The call journal as a table: time (ms), operation, arguments, result, duration. It follows the journal
// as calls come in (at once, or at most once a refresh interval when one is set: a view following
// thousands of calls a second then lays out and paints a few times a second, not once a call); while
// frozen it keeps the rows it shows and catches up when thawed. A row's texts are formatted once, when
// first shown, and kept for the rows most recently shown.
class CallLogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Operation, Arguments, Result, Duration, ColumnCount };

    explicit CallLogModel(CallJournal &journal, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // 0 (the default): rows are added as calls come in. Otherwise new calls show at most once per
    // `msecs`: the first after a quiet spell at once, the ones following it together.
    void setRefreshInterval(int msecs);
    // Shows the calls recorded so far now, whatever the refresh interval.
    void refresh();

    void setFrozen(bool frozen);
    bool isFrozen() const { return m_frozen; }

    // The texts of a row, column by column.
    QStringList rowTexts(int row) const;
    // A row as a line that tarvik-call can replay, with its time as a comment.
    QString replayLine(int row) const;

    static QString argumentsText(const struct DriverCall &call);
    static QString resultText(const struct DriverCall &call);

private:
    void sync();
    void journalAppended();
    const QStringList &texts(qint64 serial) const;

    CallJournal &m_journal;
    qint64 m_first = 1; // serial of row 0
    int m_count = 0;
    bool m_frozen = false;
    int m_interval = 0;
    QTimer m_refresh;                                  // a refresh waiting for its interval to end
    QElapsedTimer m_lastSync;                          // since the rows were last brought up to date
    mutable QCache<qint64, QStringList> m_texts{4096}; // formatted rows by serial
};
