/*
 * Reads and writes the slip printing mode. On first show, the packed decimal mode from the device
 * info is split into the side, copy and row fields. Apply checks the four number fields, sets the
 * document clerk, and sends the mode only when the clerk is accepted.
 */
#include "dlgPrintDocumentMode.h"

#include "Controls.h"
#include "DeviceContext.h"
#include "DriverValue.h"
#include "FieldReader.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_dlgPrintDocumentMode.h"

#include <array>

using namespace Qt::StringLiterals;

dlgPrintDocumentMode::dlgPrintDocumentMode(const DeviceContext &context, const QString &clerk,
                                           QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgPrintDocumentMode>(this)),
      m_run(ui->StatusText, context.GetTarvik()), m_clerk(clerk)
{
    for (QLineEdit *field :
         {ui->TxtNumberOfCopies, ui->TxtFiscalCopyNumber, ui->TxtRowsBefore, ui->TxtRowsBetween})
        Controls::fitDigits(field, 10);
    m_run.bind(ui->ApplyButton, [this] { apply(); });
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgPrintDocumentMode::~dlgPrintDocumentMode() = default;

void dlgPrintDocumentMode::load()
{
    // The mode packed in decimal digits: side, copies, fiscal copy, rows before (2 digits), rows between
    // (2 digits); 0 or less when slip printing is off.
    const qint32 mode = DriverValue::whole32(m_run.driver().deviceInfo(DeviceInfo::PrintDocumentMode));
    // A mode of zero or below only clears the check box, and the other fields keep whatever they
    // held.
    if (mode <= 0) {
        ui->cbSlipDocMode->setChecked(false);
        return;
    }
    ui->cbSlipDocMode->setChecked(true);
    // For 2311205: rows between 5, rows before 12, fiscal copy 1, copies 3, and side digit 2,
    // which is the left side.
    ui->TxtRowsBetween->setText(QString::number(mode % 100));
    ui->TxtRowsBefore->setText(QString::number(mode / 100 % 100));
    ui->TxtFiscalCopyNumber->setText(QString::number(mode / 10000 % 10));
    ui->TxtNumberOfCopies->setText(QString::number(mode / 100000 % 10));
    (mode / 1000000 == LeftSide ? ui->opLeftSide : ui->opRightSide)->setChecked(true);
}

void dlgPrintDocumentMode::apply()
{
    // Copies, fiscal copy, rows before, rows between: checked before anything reaches the driver.
    const std::pair<const QLineEdit *, const QLabel *> fields[] = {
        {ui->TxtNumberOfCopies, ui->lblNumberOfCopies},
        {ui->TxtFiscalCopyNumber, ui->lblFiscalCopyNumber},
        {ui->TxtRowsBefore, ui->lblRowsBefore},
        {ui->TxtRowsBetween, ui->lblRowsBetween},
    };
    FieldReader in(m_run);
    std::array<qint32, 4> numbers{};
    // Every field is read before ok() is checked, so nothing reaches the driver if any one of them
    // fails.
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = in.leading32(fields[i].first, fields[i].second->text());
    if (!in.ok())
        return;

    // A nonzero SetClerk result stops here, and the mode is not sent.
    if (m_run.command(u"Установка кассира..."_s, u"SetClerk"_s, m_clerk) != 0)
        return;
    const qint32 side = ui->opLeftSide->isChecked() ? LeftSide : RightSide;
    const qint32 slipMode = ui->cbSlipDocMode->isChecked() ? SlipOn : SlipOff;
    // The mode is sent as separate values rather than packed: slip switch, side, copies, fiscal
    // copy, rows before, rows between.
    m_run.command(u"Установка режима подкладной печати..."_s, u"SetPrintDocumentMode"_s, slipMode, side,
                  numbers[0], numbers[1], numbers[2], numbers[3]);
}
