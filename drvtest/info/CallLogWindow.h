#pragma once

#include <QWidget>
#include <memory>

class CallJournal;
class CallLogModel;
class QSortFilterProxyModel;
namespace Ui {
class CallLogWindow;
}

// "Журнал вызовов драйвера": every driver call of the run, following live; filter by operation, pause,
// clear, copy the selected rows, save as a replayable text (tarvik-call --replay) or as CSV. A window of
// its own (no owner), so the modal document windows do not block it.
class CallLogWindow : public QWidget
{
    Q_OBJECT
public:
    // New calls show at most this often (milliseconds).
    static constexpr int RefreshInterval = 100;

    explicit CallLogWindow(CallJournal &journal, QWidget *parent = nullptr);
    ~CallLogWindow() override;

    // Shows the program's journal window, creating it the first time.
    static CallLogWindow *showProgramJournal();

    void copySelection();
    void save();

private:
    // Shows the calls whose operation contains `text` (all calls when it is empty).
    void showFilter(const QString &text);
    bool filtering() const;
    void followNewRows();
    void showCount();
    QList<int> rowsInView() const;
    // Writes the rows to `path`: CSV when it ends in .csv, replayable lines otherwise.
    bool writeFile(const QString &path, QString *error) const;

    std::unique_ptr<Ui::CallLogWindow> ui;
    CallJournal &m_journal;
    CallLogModel *m_model;
    QSortFilterProxyModel *m_filter;
};
