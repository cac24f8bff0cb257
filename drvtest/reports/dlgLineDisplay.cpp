/*
 * Runs the customer display window. Its buttons send InitLineDisplay, a text line, raw data, or a
 * SetDeviceOpt for the protocol or the lock, each through the CommandRunner. On first show the
 * window is placed, and both options are read with GetDeviceOpt to set the radio buttons and the
 * lock box.
 */
#include "dlgLineDisplay.h"

#include "Controls.h"
#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "WindowPlacement.h"
#include "ui_dlgLineDisplay.h"

using namespace Qt::StringLiterals;

dlgLineDisplay::dlgLineDisplay(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgLineDisplay>(this)), m_run(ui->StatusText, context.GetTarvik())
{
    // The button ids are the protocol values themselves, so the checked id maps directly to what
    // is sent.
    ui->opLineDisplayProtocol->setId(ui->opLineDisplayProtocol_0, Birch);
    ui->opLineDisplayProtocol->setId(ui->opLineDisplayProtocol_1, Epson);
    Controls::fitDigits(ui->txtMsg, ui->txtMsg->maxLength());
    Controls::fitDigits(ui->txtData, ui->txtData->maxLength());

    m_run.bind(ui->cmdInit, [this] { m_run.command(u"Инициализация табло..."_s, u"InitLineDisplay"_s); });
    m_run.bind(ui->cmdString, [this] {
        m_run.command(u"Показ строки на табло..."_s, u"StringToLineDisplay"_s, ui->txtMsg->text());
    });
    // The "c" of "Поcылка" is a Latin letter: the text is shown as the program has always shown it.
    m_run.bind(ui->cmdDataDirect, [this] {
        m_run.command(u"Поcылка строки данных на табло..."_s, u"StringToLineDisplayDirect"_s,
                      ui->txtData->text());
    });
    m_run.bind(ui->cmdSetProtocol, [this] {
        // Any id other than Birch, including -1 when no option is checked, sends Epson.
        const qint16 protocol = ui->opLineDisplayProtocol->checkedId() == Birch ? Birch : Epson;
        m_run.command(u"Установка протокола табло покупателя..."_s, u"SetDeviceOpt"_s,
                      DeviceOption::LineDisplayProtocol, protocol);
    });
    // A click (or the space bar) changes the lock at once; setting the box at load sends nothing.
    m_run.bind(ui->cbLockLineDisplay, [this] {
        // A checked box sends 1 and an unchecked one sends 0, both as 16-bit values.
        m_run.command(u"Установка доступа к табло покупателя..."_s, u"SetDeviceOpt"_s,
                      DeviceOption::LineDisplayLocked, qint16(ui->cbLockLineDisplay->isChecked() ? 1 : 0));
    });

    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgLineDisplay::~dlgLineDisplay() = default;

void dlgLineDisplay::load()
{
    Driver &driver = m_run.driver();
    const qint16 protocol =
        DriverValue::whole16(driver.value(u"GetDeviceOpt"_s, DeviceOption::LineDisplayProtocol));
    // Any nonzero stored protocol selects Epson, and only 0 selects Birch.
    ui->opLineDisplayProtocol->button(protocol != 0 ? Epson : Birch)->setChecked(true);
    const qint16 locked =
        DriverValue::whole16(driver.value(u"GetDeviceOpt"_s, DeviceOption::LineDisplayLocked));
    // Only the value 1 counts as locked; any other value leaves the box unchecked.
    ui->cbLockLineDisplay->setChecked(locked == 1);
}
