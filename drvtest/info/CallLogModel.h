#pragma once

#include <QAbstractTableModel>

class CallJournal;

// The call journal as a table: time (ms), operation, arguments, result, duration. It follows the journal
// as calls come in; while frozen it keeps the rows it shows and catches up when thawed.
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

    CallJournal &m_journal;
    qint64 m_first = 1; // serial of row 0
    int m_count = 0;
    bool m_frozen = false;
};
