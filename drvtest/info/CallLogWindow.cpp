#include "CallLogWindow.h"

#include "CallJournal.h"
#include "CallLogModel.h"
#include "FirstShow.h"
#include "Form.h"
#include "Prompts.h"
#include "StatusLine.h"
#include "WindowPlacement.h"
#include "ui_CallLogWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u"\""_s, u"\"\""_s) + u'"';
}

} // namespace

CallLogWindow::CallLogWindow(CallJournal &journal, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(setUpForm<Ui::CallLogWindow>(this)), m_journal(journal),
      m_model(new CallLogModel(journal, this)), m_filter(new QSortFilterProxyModel(this))
{
    WindowPlacement::placeOnFirstShow(this);
    // A busy run makes thousands of calls a second: the table and its count follow them a few times a
    // second, so the window costs the calls next to nothing.
    m_model->setRefreshInterval(RefreshInterval);
    m_filter->setFilterKeyColumn(CallLogModel::Operation);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    showFilter(QString());

    connect(ui->txtFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        showFilter(text.trimmed());
        showCount();
    });
    connect(ui->cmdPause, &QPushButton::toggled, this, [this](bool paused) {
        ui->cmdPause->setText(paused ? u"Продолжить"_s : u"Пауза"_s);
        m_model->setFrozen(paused);
        showCount();
    });
    connect(ui->cmdClear, &QPushButton::clicked, this, [this] {
        m_journal.clear();
        showCount();
    });
    connect(ui->cmdCopy, &QPushButton::clicked, this, &CallLogWindow::copySelection);
    connect(ui->cmdSave, &QPushButton::clicked, this, &CallLogWindow::save);
    auto *copyKey = new QShortcut(QKeySequence::Copy, ui->tblCalls, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &CallLogWindow::copySelection);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CallLogWindow::followNewRows);
    // Opened during a run, the window starts at the newest call.
    onFirstShow(this, [this] { ui->tblCalls->scrollToBottom(); });
    showCount();
}

CallLogWindow::~CallLogWindow() = default;

CallLogWindow *CallLogWindow::showProgramJournal()
{
    static QPointer<CallLogWindow> window;
    if (!window) {
        window = new CallLogWindow(CallJournal::program());
        window->setAttribute(Qt::WA_DeleteOnClose);
        // An open journal does not keep the program running once its main window is closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CallLogWindow::showFilter(const QString &text)
{
    // Unfiltered, the table shows the journal's model itself: a filter model in between would map every
    // one of the 200,000 rows again whenever the oldest calls are dropped.
    QAbstractItemModel *wanted = m_filter;
    if (text.isEmpty()) {
        wanted = m_model;
    } else {
        if (m_filter->sourceModel() != m_model)
            m_filter->setSourceModel(m_model);
        m_filter->setFilterFixedString(text);
    }
    if (ui->tblCalls->model() == wanted)
        return;
    ui->tblCalls->setModel(wanted);
    if (wanted == m_model)
        m_filter->setSourceModel(nullptr);
    QHeaderView *header = ui->tblCalls->horizontalHeader();
    const QFontMetrics fm = fontMetrics();
    header->resizeSection(CallLogModel::Time, fm.horizontalAdvance(u"00:00:00.000"_s) + 24);
    header->resizeSection(CallLogModel::Operation, fm.horizontalAdvance(u"EKLZPrintReportByDate"_s) + 24);
    header->resizeSection(CallLogModel::Result, fm.horizontalAdvance(u"s:\"Нет ошибок\""_s) + 24);
    header->setSectionResizeMode(CallLogModel::Arguments, QHeaderView::Stretch);
    header->setSectionResizeMode(CallLogModel::Duration, QHeaderView::ResizeToContents);
    ui->tblCalls->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    ui->tblCalls->scrollToBottom();
}

bool CallLogWindow::filtering() const
{
    return ui->tblCalls->model() == m_filter;
}

void CallLogWindow::followNewRows()
{
    // The newest call stays in view unless the user scrolled up to read.
    QScrollBar *bar = ui->tblCalls->verticalScrollBar();
    if (bar->value() >= bar->maximum() - ui->tblCalls->verticalHeader()->defaultSectionSize() * 2)
        ui->tblCalls->scrollToBottom();
    showCount();
}

void CallLogWindow::showCount()
{
    QString text = u"Вызовов: %1"_s.arg(m_model->rowCount());
    if (filtering() && m_filter->rowCount() != m_model->rowCount())
        text += u", показано: %1"_s.arg(m_filter->rowCount());
    if (m_model->isFrozen())
        text += u" (пауза: новые вызовы записываются, но не показываются)"_s;
    StatusLine::show(ui->StatusText, text);
}

QList<int> CallLogWindow::rowsInView() const
{
    QList<int> rows;
    if (!filtering()) {
        for (int r = 0; r < m_model->rowCount(); ++r)
            rows << r;
        return rows;
    }
    for (int r = 0; r < m_filter->rowCount(); ++r)
        rows << m_filter->mapToSource(m_filter->index(r, 0)).row();
    return rows;
}

void CallLogWindow::copySelection()
{
    QList<int> rows;
    for (const QModelIndex &i : ui->tblCalls->selectionModel()->selectedRows())
        rows << (filtering() ? m_filter->mapToSource(i).row() : i.row());
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows)
        lines << m_model->rowTexts(r).join(u'\t');
    if (lines.isEmpty()) {
        StatusLine::show(ui->StatusText, u"Не выбрано ни одной строки."_s);
        return;
    }
    QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    StatusLine::show(ui->StatusText, u"Скопировано строк: %1"_s.arg(lines.size()));
}

bool CallLogWindow::writeFile(const QString &path, QString *error) const
{
    // Unbuffered: a write the disk takes only in part shows in the write's own count (the file reports no
    // error of its own then, and would be committed cut short).
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    // The calls may hold authorisation codes and what a user typed: the file is its owner's only.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    QStringList lines;
    if (path.endsWith(u".csv"_s, Qt::CaseInsensitive)) {
        QStringList header;
        for (int c = 0; c < CallLogModel::ColumnCount; ++c)
            header << csvField(m_model->headerData(c, Qt::Horizontal).toString());
        lines << header.join(u',');
        for (int r : rowsInView()) {
            QStringList fields;
            for (const QString &t : m_model->rowTexts(r))
                fields << csvField(t);
            lines << fields.join(u',');
        }
    } else {
        lines << u"# Журнал вызовов драйвера; tarvik-call --replay повторяет эти вызовы"_s;
        for (int r : rowsInView())
            lines << m_model->replayLine(r);
    }
    // CSV with the line ends of RFC 4180; the replayable text with plain ones.
    const QString end = path.endsWith(u".csv"_s, Qt::CaseInsensitive) ? u"\r\n"_s : u"\n"_s;
    const QByteArray data = (lines.join(end) + end).toUtf8();
    errno = 0;
    if (file.write(data) != data.size()) {
        *error = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void CallLogWindow::save()
{
    m_model->refresh(); // the calls made since the last refresh are saved too
    Prompts::FileDialog dialog;
    dialog.title = u"Сохранить журнал вызовов"_s;
    dialog.filter = u"Журнал для tarvik-call (*.calls)|*.calls|Таблица CSV (*.csv)|*.csv"_s;
    dialog.defaultSuffix = u"calls"_s;
    dialog.mustExist = false;
    const QString path = Prompts::instance().saveFileName(this, dialog);
    if (path.isEmpty())
        return;
    QString error;
    if (writeFile(path, &error))
        StatusLine::show(ui->StatusText, u"Журнал сохранен: %1"_s.arg(path));
    else
        StatusLine::showFailure(ui->StatusText, u"журнал не сохранен в %1: %2"_s.arg(path, error));
}
