/*
 * Shows the registrar's status flags as a read-only ticked list, read once when the window is
 * first shown. Each row costs one driver call. The rows read are chosen by m_bPrinterOnly and by
 * what the model version supports.
 */
#include "dlgStatus.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_dlgStatus.h"

using namespace Qt::StringLiterals;

namespace {

// Labels of the status items 1 to 14, by item number.
const char16_t *const kFlagLabels[] = {
    u"Приближение конца бумаги",
    u"Фискальный режим",
    u"Приближение заполнения фискальной памяти",
    u"Смена открыта",
    u"Кассир задан",
    u"Фискальная транзакция",
    u"Нефискальная транзакция",
    u"Принтер занят",
    u"Ошибка принтера",
    u"Бумага закончилась",
    u"Фискальная память заполнена",
    u"Ошибка фискальной памяти",
    u"Ошибка в фискальной операции",
    u"Превышение лимита времени смены",
};

} // namespace

dlgStatus::dlgStatus(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgStatus>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_version(context.version)
{
    // m_bPrinterOnly is read only here at the first show, so the caller has to set it before the
    // window is shown.
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgStatus::~dlgStatus() = default;

void dlgStatus::load()
{
    ui->lvStatus->clear();
    ui->StatusText->clear();
    const QString deviceInfo = u"GetDeviceInfo"_s;
    // Printer-only mode leaves out the general flags and the business-day flag.
    if (!m_bPrinterOnly) {
        for (qint16 n = DeviceInfo::PaperNearEnd; n <= DeviceInfo::LastStatusFlag; ++n)
            addRow(QString::fromUtf16(kFlagLabels[n - 1]), deviceInfo, n);
        if (m_version.hasBusinessDay())
            addRow(u"Бизнес-день открыт"_s, deviceInfo, DeviceInfo::BusinessDayOpen);
    }
    // The two paper-end rows are added even in printer-only mode; they depend only on the model.
    if (m_version.hasSlipPrinterFlags()) {
        addRow(u"Конец бумаги в подкладном принтере"_s, deviceInfo, DeviceInfo::SlipPaperEnd);
        addRow(u"Конец бумаги в термо-принтере"_s, deviceInfo, DeviceInfo::ThermalPaperEnd);
    }
    // Purchase mode is read as a device option through GetDeviceOpt, not through GetDeviceInfo.
    if (!m_bPrinterOnly && m_version.hasPurchaseMode())
        addRow(u"Режим покупки"_s, u"GetDeviceOpt"_s, DeviceOption::PurchaseMode);
}

void dlgStatus::addRow(const QString &label, const QString &operation, qint16 number)
{
    // DriverValue::flag decides the tick from the raw value the driver returns.
    const bool set = DriverValue::flag(m_run.driver().value(operation, number));
    auto *item = new QTreeWidgetItem(ui->lvStatus, {label});
    // The ticks show the registrar's state; the user cannot change them.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(0, set ? Qt::Checked : Qt::Unchecked);
}
