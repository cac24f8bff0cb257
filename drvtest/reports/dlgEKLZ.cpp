/*
 * Runs the electronic control tape reports window. Seven number fields are each tied to a spin box
 * through a deferred BoundUpDown, and four date pickers start at a given day. Each report button
 * settles the number fields, then calls report(). report() puts the report code first, adding 100
 * for an electronic report, and calls the driver. For an electronic report it then reads the text
 * back line by line into the report field. On first show the window is placed and the near-full
 * indicator is coloured from the device info.
 */
#include "dlgEKLZ.h"

#include "BoundUpDown.h"
#include "Controls.h"
#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "StatusLine.h"
#include "WindowPlacement.h"
#include "ui_dlgEKLZ.h"

#include <QFontDatabase>
#include <QScopeGuard>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// An electronic report is asked for with the printed report's code plus this.
constexpr qint16 kElectronic = 100;
// Reports by dates pass -1 before the two dates.
constexpr qint32 kByDate = -1;

QVariant numberOf(const QSpinBox *upDown)
{
    // A missing spin box stands for an unused argument and is sent as a 16-bit zero; a present one
    // sends its value as 32-bit.
    return upDown ? QVariant::fromValue(qint32(upDown->value())) : QVariant::fromValue(qint16(0));
}

QVariant dateOf(const QDateEdit *picker)
{
    // Only the day is passed; the time of day is always midnight.
    return QVariant::fromValue(QDateTime(picker->date(), QTime(0, 0)));
}

} // namespace

dlgEKLZ::dlgEKLZ(const DeviceContext &context, QWidget *parent, const std::function<QDate()> &today)
    : QDialog(parent), ui(setUpForm<Ui::dlgEKLZ>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    const std::pair<QLineEdit *, QSpinBox *> numbers[] = {
        {ui->TxtNumSession1, ui->udNumSession1},     {ui->TxtNumSession2, ui->udNumSession2},
        {ui->TxtNumDocument, ui->udNumDocument},     {ui->TxtNumSession3_1, ui->udNumSession3_1},
        {ui->TxtNumSession3_2, ui->udNumSession3_2}, {ui->TxtNumSession4_1, ui->udNumSession4_1},
        {ui->TxtNumSession4_2, ui->udNumSession4_2},
    };
    // A field being typed in keeps what is typed; it falls back to its spin box's value when the editing
    // ends (or a command is pressed).
    for (const auto &[field, upDown] : numbers) {
        // The BoundUpDown is a QObject child of its field, so the field owns it; m_numbers only
        // keeps the pointers.
        auto *bound = new BoundUpDown(field, upDown);
        bound->fallBackWhenEditingEnds();
        m_numbers.push_back(bound);
        // Spin boxes whose maximum is above 9999 get eight-digit fields, and the others get four.
        Controls::fitDigits(field, upDown->maximum() > 9999 ? 8 : 4);
    }
    // today is called once, so all four pickers start on the same date.
    const QDate day = today();
    for (QDateEdit *picker : {ui->dtDate1_1, ui->dtDate1_2, ui->dtDate2_1, ui->dtDate2_2})
        picker->setDate(day);
    ui->txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    bindByNumber(ui->CmdReportActivization, u"Отчет по активизации ЭКЛЗ..."_s, 1, nullptr, nullptr);
    bindByNumber(ui->CmdCheckBand, u"Запрос контрольной ленты..."_s, 2, ui->udNumSession1, nullptr);
    bindByNumber(ui->CmdSessionTotals, u"Запрос итогов смены..."_s, 3, ui->udNumSession2, nullptr);
    bindByNumber(ui->CmdDocument, u"Запрос документа по номеру КПК..."_s, 4, ui->udNumDocument, nullptr);
    bindByNumber(ui->CmdReportShortSessionNum, u"Краткий отчет по номерам смен по закрытиям смен..."_s, 5,
                 ui->udNumSession3_1, ui->udNumSession3_2);
    bindByNumber(ui->CmdReportFullSessionNum, u"Полный отчет по номерам смен по закрытиям смен..."_s, 6,
                 ui->udNumSession4_1, ui->udNumSession4_2);
    bindByDate(ui->CmdReportShortSessionDate, u"Краткий отчет по датам по закрытиям смен..."_s, 9,
               ui->dtDate1_1, ui->dtDate1_2);
    bindByDate(ui->CmdReportFullSessionDate, u"Полный отчет по датам по закрытиям смен..."_s, 10,
               ui->dtDate2_1, ui->dtDate2_2);

    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgEKLZ::~dlgEKLZ() = default;

void dlgEKLZ::load()
{
    // Only the value 1 turns the indicator red; any other value, or a failed read, leaves it grey.
    const bool nearFull = DriverValue::whole16(m_run.driver().deviceInfo(DeviceInfo::EklzNearFull)) == 1;
    ui->PicEKLZNearEnd->setColor(nearFull ? QColor(255, 0, 0) : QColor(128, 128, 128));
}

void dlgEKLZ::bindByNumber(QAbstractButton *button, const QString &progress, qint16 code,
                           const QSpinBox *first, const QSpinBox *second)
{
    m_run.bind(button, [=, this] {
        // Settling first makes every number field show the value that will actually be sent,
        // because the call takes the spin box values and not the typed text.
        settleNumbers();
        // For the document report (code 4) the arguments become 4, the document number, a 16-bit 0
        // for the absent second spin box, and the trailing 16-bit 0.
        report(progress, u"EKLZPrintReportByNum"_s, code,
               {numberOf(first), numberOf(second), QVariant::fromValue(qint16(0))});
    });
}

void dlgEKLZ::settleNumbers()
{
    for (BoundUpDown *bound : m_numbers)
        bound->settle();
}

void dlgEKLZ::bindByDate(QAbstractButton *button, const QString &progress, qint16 code,
                         const QDateEdit *start, const QDateEdit *end)
{
    m_run.bind(button, [=, this] {
        settleNumbers();
        // A report by dates always sends -1 first, then both dates at midnight.
        report(progress, u"EKLZPrintReportByDate"_s, code,
               {QVariant::fromValue(kByDate), dateOf(start), dateOf(end)});
    });
}

void dlgEKLZ::report(const QString &progress, const QString &operation, qint16 code, QVariantList arguments)
{
    m_run.show(progress);
    const bool electronic = ui->cbElectronic->isChecked();
    // With the box ticked, the short report by dates (code 9) is requested as 109; the code is put
    // ahead of the other arguments.
    arguments.prepend(QVariant::fromValue(qint16(electronic ? code + kElectronic : code)));
    // The driver's result is truncated to 16 bits before it is compared or shown.
    const qint16 result = qint16(m_run.driver().dynamicCall(operation, arguments).toInt());
    // Only an electronic request reads back. A read that runs out of lines replaces the usual
    // result line with one naming the line limit.
    if (electronic && !readReport()) {
        StatusLine::showResult(
            ui->StatusText,
            u"%1. Отчет не закончился пустой строкой: прочитано %2 строк, чтение остановлено."_s
                .arg(m_run.driver().errorComment(result))
                .arg(MaxReportLines));
        return;
    }
    m_run.showResult(result);
}

bool dlgEKLZ::readReport()
{
    QString text;
    // What was read reaches the field also when a call fails on the way.
    const auto append = qScopeGuard([&] { appendReport(text); });
    // Line i is requested as -i, so the lines run from -1 to -32767 and every request fits in a
    // qint16.
    for (int i = 1; i <= MaxReportLines; ++i) {
        const QString line = m_run.driver().textDeviceInfo(qint16(-i));
        text += line;
        // Each line, including the empty one that ends the report, is followed by a newline in the
        // collected text.
        text += u'\n';
        if (line.isEmpty())
            return true;
    }
    return false;
}

void dlgEKLZ::appendReport(const QString &text)
{
    // The cursor works on the document itself, so the field's visible cursor does not move until
    // the report is in.
    QTextCursor cursor(ui->txtReport->document());
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    // One insertion, so the field lays the report out once however long it is.
    cursor.insertText(text);
    // The report's first line in view.
    cursor.setPosition(start);
    ui->txtReport->setTextCursor(cursor);
    ui->txtReport->ensureCursorVisible();
}
