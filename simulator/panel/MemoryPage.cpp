/*
 * Shows the device's memory as read from its data directory. refresh reads a DeviceMemory, fill
 * turns its Z reports and journal entries into the two tables, and the state label says whether
 * the device exists and which program holds it. Selecting a journal row fetches that document's
 * text by the kpk stored in the row's first cell. checkIntegrity runs the database check and
 * reports it. newDevice checks the holder, asks, moves the directory to a backup through
 * DeviceReplacement and reads again. m_clock gives the time for backup names and the integrity
 * stamp, and setClock can replace it.
 */
#include "MemoryPage.h"

#include "DeviceClock.h"
#include "DeviceReplacement.h"
#include "DocumentKind.h"
#include "PaperTape.h"
#include "Prompts.h"
#include "ui_MemoryPage.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidgetItem>

namespace {

// A stored time that DeviceClock cannot parse is shown as stored rather than left blank.
QString shownTime(const QString &stored)
{
    const QDateTime t = DeviceClock::parseTime(stored);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : stored;
}

// Numbers are right-aligned; text keeps the default alignment. The table owns the item once it is
// set.
QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

MemoryPage::MemoryPage(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::MemoryPage>()),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    ui->setupUi(this);
    // Thirteen columns, one for each of the thirteen texts fill builds per Z report; the count,
    // the labels and that list must change together.
    ui->FiscalMemory->setColumnCount(13);
    ui->FiscalMemory->setHorizontalHeaderLabels(
        {QStringLiteral("Смена"), QStringLiteral("Открыта"), QStringLiteral("Закрыта"), QStringLiteral("КПК"),
         QStringLiteral("Продажи"), QStringLiteral("Возвраты"), QStringLiteral("Аннулирования"),
         QStringLiteral("Покупки"), QStringLiteral("Возвраты покупок"), QStringLiteral("Внесения"),
         QStringLiteral("Выплаты"), QStringLiteral("Нарастающий итог"), QStringLiteral("Документов")});
    // Seven columns, one for each of the seven setItem calls per journal entry in fill.
    ui->Journal->setColumnCount(7);
    ui->Journal->setHorizontalHeaderLabels(
        {QStringLiteral("КПК"), QStringLiteral("Смена"), QStringLiteral("Документ"), QStringLiteral("Вид"),
         QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Сумма")});
    for (QTableWidget *table : {ui->FiscalMemory, ui->Journal})
        table->verticalHeader()->hide();
    ui->JournalText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(ui->RefreshMemory, &QPushButton::clicked, this, &MemoryPage::refresh);
    connect(ui->CheckIntegrity, &QPushButton::clicked, this, &MemoryPage::checkIntegrity);
    connect(ui->NewDevice, &QPushButton::clicked, this, &MemoryPage::newDevice);
    connect(ui->Journal, &QTableWidget::itemSelectionChanged, this, &MemoryPage::showJournalText);
}

MemoryPage::~MemoryPage() = default;

void MemoryPage::setDataDirectory(const QString &directory)
{
    m_directory = directory;
    refresh();
}

void MemoryPage::showEvent(QShowEvent *event)
{
    // Each time the page is shown it reads the memory again, so changes made while it was hidden
    // appear.
    QWidget::showEvent(event);
    refresh();
}

void MemoryPage::refresh()
{
    // Replaces the previous reading whole. A failed read still fills the tables from what came
    // back, and its error is reported below.
    m_memory = DeviceMemory::read(m_directory);
    fill();
    const QString holder = DeviceReplacement::holder(m_directory);
    QString state = m_memory.exists
                        ? QStringLiteral("Данные устройства: %1.").arg(m_directory)
                        : QStringLiteral("Устройство ещё не создано: оно начнёт работу при первом "
                                         "InitDevice в %1.")
                              .arg(m_directory);
    // The holder is looked up on every refresh, so the label follows a program that takes or
    // releases the device.
    state += holder.isEmpty() ? QStringLiteral("\nУстройство свободно.")
                              : QStringLiteral("\nУстройство занято программой (%1).").arg(holder);
    ui->DeviceState->setText(state);
    if (!m_memory.error.isEmpty())
        emit status(QStringLiteral("Ошибка: %1").arg(m_memory.error));
    // Emitted after errors too, so listeners see every reading.
    emit memoryRead();
}

void MemoryPage::fill()
{
    // setRowCount both grows and shrinks the table; rows past the new count are dropped with their
    // items.
    ui->FiscalMemory->setRowCount(int(m_memory.zReports.size()));
    for (int row = 0; row < int(m_memory.zReports.size()); ++row) {
        const ZReportRecord &r = m_memory.zReports[size_t(row)];
        const QStringList texts = {QString::number(r.shift),
                                   shownTime(r.opened),
                                   shownTime(r.closed),
                                   QString::number(r.kpk),
                                   PaperTape::money(r.sales),
                                   PaperTape::money(r.returns),
                                   PaperTape::money(r.annulments),
                                   PaperTape::money(r.purchases),
                                   PaperTape::money(r.purchaseReturns),
                                   PaperTape::money(r.cashIn),
                                   PaperTape::money(r.cashOut),
                                   PaperTape::money(r.grandTotal),
                                   QString::number(r.documents)};
        for (int c = 0; c < texts.size(); ++c)
            ui->FiscalMemory->setItem(row, c, cell(texts[c], c != 1 && c != 2));
    }
    // The row position is remembered before the rows are rebuilt and reselected afterwards. It is
    // the position that is kept, not the document, so a changed journal selects whatever now sits
    // in that row.
    const int selected = ui->Journal->currentRow();
    ui->Journal->setRowCount(int(m_memory.journal.size()));
    for (int row = 0; row < int(m_memory.journal.size()); ++row) {
        const JournalEntry &e = m_memory.journal[size_t(row)];
        // The date is stored as ISO text; a date that fails to parse is shown as stored.
        const QDate date = QDate::fromString(e.date, Qt::ISODate);
        ui->Journal->setItem(row, 0, cell(QString::number(e.kpk), true));
        ui->Journal->setItem(row, 1, cell(QString::number(e.shift), true));
        ui->Journal->setItem(row, 2, cell(QString::number(e.documentNumber), true));
        // The journal keeps the Z reports too, under kind 100.
        const QString kind =
            e.documentType == 100 ? QStringLiteral("Z-ОТЧЕТ") : DocumentKind::title(e.documentType);
        // A kind that DocumentKind gives no title for is shown by its number.
        ui->Journal->setItem(row, 3, cell(kind.isEmpty() ? QString::number(e.documentType) : kind));
        ui->Journal->setItem(row, 4,
                             cell(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : e.date));
        ui->Journal->setItem(row, 5, cell(e.time));
        ui->Journal->setItem(row, 6, cell(PaperTape::money(e.total), true));
        // showJournalText reads this kpk to fetch the document's text, so it must be set on column
        // 0.
        ui->Journal->item(row, 0)->setData(Qt::UserRole, e.kpk);
    }
    for (QTableWidget *table : {ui->FiscalMemory, ui->Journal})
        table->resizeColumnsToContents();
    // Reselecting lets showJournalText load that row's text; when no row can be reselected, the
    // old text is cleared.
    if (selected >= 0 && selected < ui->Journal->rowCount())
        ui->Journal->selectRow(selected);
    else
        ui->JournalText->clear();
}

void MemoryPage::showJournalText()
{
    const int row = ui->Journal->currentRow();
    // With no current row, or a row without its first cell, the text is cleared.
    if (row < 0 || !ui->Journal->item(row, 0)) {
        ui->JournalText->clear();
        return;
    }
    QString error;
    const QString text = DeviceMemory::journalText(
        m_directory, ui->Journal->item(row, 0)->data(Qt::UserRole).toLongLong(), &error);
    ui->JournalText->setPlainText(error.isEmpty() ? text : QStringLiteral("Ошибка: %1").arg(error));
}

bool MemoryPage::checkIntegrity()
{
    QString error;
    const QStringList result = DeviceStore::checkFile(DeviceMemory::databasePath(m_directory), true, &error);
    QString text;
    bool sound = false;
    if (!error.isEmpty())
        text = QStringLiteral("Ошибка: %1").arg(error);
    else if (result == QStringList{QStringLiteral("ok")}) {
        sound = true;
        text = QStringLiteral("Проверка целостности: база данных устройства в порядке (%1)")
                   .arg(m_clock().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    } else
        text = QStringLiteral("Ошибка: база данных устройства повреждена: %1")
                   .arg(result.mid(0, 5).join(QStringLiteral("; ")));
    // The same text goes to the label and to the status.
    ui->IntegrityResult->setText(text);
    emit status(text);
    return sound;
}

bool MemoryPage::newDevice()
{
    // A device in use is refused before anything is asked.
    const QString holder = DeviceReplacement::holder(m_directory);
    // Refused while any program holds the device, with nothing changed and no question asked.
    if (!holder.isEmpty()) {
        emit status(
            QStringLiteral("Ошибка: устройство занято (%1): выполните DeinitDevice или закройте программу")
                .arg(holder));
        return false;
    }
    // The path in the question comes from this reading of the clock. replace reads the clock
    // again, and the status reports result.backup, the path it used.
    const QString backup = DeviceReplacement::backupPath(m_directory, m_clock());
    const auto answer = Prompts::instance().question(
        this, QStringLiteral("Новое устройство"),
        QStringLiteral("Папка текущего устройства (фискальная память, ЭКЛЗ, лента) станет резервной "
                       "копией\n%1\nи при следующем InitDevice начнёт работу новое, пустое "
                       "устройство.\n\nПродолжить?")
            .arg(backup),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer other than Yes, including closing the dialog, leaves the device untouched.
    if (answer != QMessageBox::Yes)
        return false;
    const DeviceReplacement::Result result = DeviceReplacement::replace(m_directory, m_clock());
    if (!result.ok) {
        emit status(QStringLiteral("Ошибка: %1").arg(result.error));
        return false;
    }
    emit status(
        QStringLiteral("Прежнее устройство перенесено в %1; новое начнёт работу при следующем InitDevice")
            .arg(result.backup));
    emit deviceReplaced(result.backup);
    // Reads the replaced directory so the tables and state show the new, empty device.
    refresh();
    return true;
}
