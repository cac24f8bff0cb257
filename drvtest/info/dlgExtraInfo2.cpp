/*
 * Shows three lists for the registrar, all read once when the window is first shown: the open
 * document's figures, the open shift's counters and the total counters. load() reads the document
 * rows first. It stops at the first row that answers -1, so the counter lists are filled only
 * after every document row has been read. fillCounters() reads counter k from the number base + k
 * and labels it with counterLabels() entry k - 1. All reads go through m_run, so a driver
 * exception ends the load and shows in the status line.
 */
#include "dlgExtraInfo2.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_dlgExtraInfo2.h"

#include <QLocale>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// A counter in general number form: no grouping, whole numbers without a fraction, other numbers in
// their shortest decimal form with the user's decimal separator.
QString generalNumber(double value)
{
    // A default QLocale follows the user's locale, so the decimal separator is theirs, for example
    // "12,5" rather than "12.5".
    QLocale locale;
    // Without this option the locale would group digits, and 1234567 would show as "1 234 567"
    // instead of "1234567".
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // 'f' with FloatingPointShortest gives the fewest digits that read back as the same double:
    // 3.0 shows as "3" and 12.50 as "12.5".
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

// The rows of the document list: label, GetDocInfo number, and the text loading stops with when the
// registrar answers -1.
struct DocumentRow
{
    const char16_t *label;
    qint16 number;
    // Shown through showFailure() when this row reads -1.
    const char16_t *error;
};

// The order here is both the order of the reads and the order of the rows in the document list.
const DocumentRow kDocumentRows[] = {
    {u"Итог продаж незакрытого чека", DocInfo::SalesTotal,
     u"Ошибка при получении информации об итоге продаж чека"},
    {u"Итог проплат незакрытого чека", DocInfo::TendersTotal,
     u"Ошибка при получении информации об итоге платежей чека"},
    {u"Количество учетных записей", DocInfo::Records,
     u"Ошибка при получении информации о количестве продаж чека"},
    {u"Количество введенных проплат", DocInfo::TenderRecords,
     u"Ошибка при получении информации о количестве платежей чека"},
    {u"Тип документа", DocInfo::DocumentType, u"Ошибка при получении информации о типе документа"},
};

} // namespace

// fillCounters() takes counter k's label at index k - 1, so a count it is given must not exceed
// these 56 entries.
QStringList dlgExtraInfo2::counterLabels()
{
    return {
        u"Итог по платежному средству №1"_s,
        u"Итог по платежному средству №2"_s,
        u"Итог по платежному средству №3"_s,
        u"Итог по платежному средству №4"_s,
        u"Итог по платежному средству №5"_s,
        u"Итог по платежному средству №6"_s,
        u"Итог по платежному средству №7"_s,
        u"Итог по платежному средству №8"_s,
        u"Номер последнего Z-отчета"_s,
        u"Итог продаж"_s,
        u"Количество возвратов"_s,
        u"Сумма возвратов"_s,
        u"Количество аннулирований"_s,
        u"Сумма аннулирований"_s,
        u"Количество наценок"_s,
        u"Сумма наценок"_s,
        u"Количество скидок"_s,
        u"Сумма скидок"_s,
        u"Количество внесений"_s,
        u"Сумма внесений"_s,
        u"Количество выплат"_s,
        u"Сумма выплат"_s,
        u"Сумма налогов по ставке №1"_s,
        u"Сумма налогов по ставке №2"_s,
        u"Сумма налогов по ставке №3"_s,
        u"Сумма налогов по ставке №4"_s,
        u"Количество отмен чека"_s,
        u"Сумма отмен чека"_s,
        u"Количество аварийных отмен чека"_s,
        u"Сумма аварийных отмен чека"_s,
        u"Количество операций сторно"_s,
        u"Сумма сторно"_s,
        u"Количество операций коррекции"_s,
        u"Сумма коррекций"_s,
        u"Количество продаж тары"_s,
        u"Сумма продажи тары"_s,
        u"Количество возвратов тары"_s,
        u"Сумма возвратов тары"_s,
        u"Количество дубликатов чеков"_s,
        u"Сумма дубликатов чеков"_s,
        u"Количество продаж"_s,
        u"Количество покупок"_s,
        u"Сумма покупок"_s,
        u"Количество возвратов продаж"_s,
        u"Сумма возвратов продаж"_s,
        u"Количество возвратов покупок"_s,
        u"Сумма возвратов покупок"_s,
        u"Остаток в кассе на начало смены"_s,
        u"Количество наценок продаж"_s,
        u"Сумма наценок продаж"_s,
        u"Количество скидок продаж"_s,
        u"Сумма скидок продаж"_s,
        u"Количество наценок покупок"_s,
        u"Сумма наценок покупок"_s,
        u"Количество скидок покупок"_s,
        u"Сумма скидок покупок"_s,
    };
}

// m_counterCount comes from the model version and stays fixed while the dialog lives; both counter
// lists use it.
dlgExtraInfo2::dlgExtraInfo2(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgExtraInfo2>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_counterCount(context.version.counterCount())
{
    // One tab per page, captioned with the page's title.
    for (int i = 0; i < ui->pages->count(); ++i)
        ui->tbsOptions->addTab(ui->pages->widget(i)->windowTitle());
    // Room for the longest label. A tree's first column keeps the width it had before its header was
    // filled, so the form cannot give it.
    for (QTreeWidget *list : {ui->lvDocument, ui->lvSession, ui->lvTotal})
        list->setColumnWidth(0, 360);

    // Ctrl+Tab steps through the tabs; nextTab() wraps from the last tab back to the first.
    auto *nextTabKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTabKey, &QShortcut::activated, this, &dlgExtraInfo2::nextTab);

    // Runs through m_run, so an exception thrown by any read ends load() and shows as a failure in
    // the status line.
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgExtraInfo2::~dlgExtraInfo2() = default;

void dlgExtraInfo2::nextTab()
{
    // The modulo wraps the index: with three tabs, index 2 gives (2 + 1) % 3 = 0.
    ui->tbsOptions->setCurrentIndex((ui->tbsOptions->currentIndex() + 1) % ui->tbsOptions->count());
}

void dlgExtraInfo2::load()
{
    // Starts from a blank window: the first tab, empty lists and an empty status line.
    ui->tbsOptions->setCurrentIndex(0);
    ui->pages->setCurrentIndex(0);
    ui->lvDocument->clear();
    ui->lvSession->clear();
    ui->lvTotal->clear();
    ui->StatusText->clear();
    for (const DocumentRow &row : kDocumentRows) {
        // whole32 reads the driver's answer as a 32-bit integer, and -1 marks a failed read.
        const qint32 value = DriverValue::whole32(m_run.driver().docInfo(row.number));
        // The row is added before the check, so a failing row stays visible with its -1.
        new QTreeWidgetItem(ui->lvDocument, {QString::fromUtf16(row.label), QString::number(value)});
        // The row stays, showing -1; nothing after it is read.
        if (value == -1) {
            // Returning here skips both counter lists and the closing "Нет ошибок".
            m_run.showFailure(QString::fromUtf16(row.error));
            return;
        }
    }
    // Session counters are read at SessionBase + k and total counters at TotalBase + k, with k
    // running from 1 to m_counterCount.
    fillCounters(ui->lvSession, CounterInfo::SessionBase, m_counterCount);
    fillCounters(ui->lvTotal, CounterInfo::TotalBase, m_counterCount);
    // Reached only when every document row answered something other than -1.
    m_run.show(u"Нет ошибок"_s);
}

void dlgExtraInfo2::fillCounters(QTreeWidget *list, qint16 base, int count)
{
    const QStringList labels = counterLabels();
    for (int k = 1; k <= count; ++k) {
        // The number is narrowed to 16 bits: counter 3 of the session list is read at SessionBase
        // + 3.
        const double value = m_run.driver().value(u"GetDoubleDeviceInfo"_s, qint16(base + k)).toDouble();
        // An exact -1.0 means the counter is not supported, and any other value is shown as a
        // number.
        const QString shown = value == -1.0 ? u"Не поддерживается"_s : generalNumber(value);
        // labels.at(k - 1) pairs counter 1 with the first label.
        new QTreeWidgetItem(list, {labels.at(k - 1), shown});
    }
}
