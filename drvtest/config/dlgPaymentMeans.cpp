#include "dlgPaymentMeans.h"

#include "DeviceContext.h"
#include "DriverValue.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "RefusedWrites.h"
#include "WindowPlacement.h"
#include "ui_dlgPaymentMeans.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// A flag column: its control name (a control array), its heading and the information number its row
// n reads at base + n. The card box's name is spelled with a Cyrillic "с" in its fourth letter.
struct FlagColumn
{
    const char16_t *name;
    const char16_t *heading;
    qint16 infoBase;
};
const FlagColumn kFlags[dlgPaymentMeans::FlagCount] = {
    {u"Che\u0441kIsCard", u"Карта", PaymentMeanInfo::CardBase},
    {u"CheckDoCheckTotal", u"Наличные", PaymentMeanInfo::CashBase},
    {u"CheckDrawer", u"Д. ящик", PaymentMeanInfo::DrawerBase},
    {u"CheckChange", u"Сдача", PaymentMeanInfo::ChangeBase},
};

// The names shown below version 5, whose registrars do not report them.
const char16_t *const kDefaultNames[dlgPaymentMeans::MeanCount] = {
    u"КАРТА 1", u"КАРТА 2", u"КАРТА 3", u"КАРТА 4", u"КАРТА 5", u"ЧЕК", u"КРЕДИТ", u"НАЛИЧНЫЕ РУБ.",
};

QString element(const char16_t *name, int row)
{
    return QString::fromUtf16(name) + u'_' + QString::number(row);
}

} // namespace

dlgPaymentMeans::dlgPaymentMeans(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::dlgPaymentMeans>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_version(context.version)
{
    // The table: a heading row, then one row per payment mean.
    QGridLayout *grid = ui->meansGrid;
    auto *nameHeading = new QLabel(u"Наименование"_s, ui->fraMeans);
    nameHeading->setObjectName(u"lblPMName"_s);
    grid->addWidget(nameHeading, 0, 1);
    for (int f = 0; f < FlagCount; ++f) {
        auto *heading = new QLabel(QString::fromUtf16(kFlags[f].heading), ui->fraMeans);
        heading->setObjectName(element(u"lblFlag", f));
        grid->addWidget(heading, 0, 2 + f, Qt::AlignHCenter);
    }
    QWidget *previous = nullptr;
    for (int row = 0; row < MeanCount; ++row) {
        const QString number = QString::number(row + 1);
        auto *label = new QLabel(number, ui->fraMeans);
        label->setObjectName(element(u"lblPMNun", row));
        grid->addWidget(label, row + 1, 0);
        auto *name = new QLineEdit(ui->fraMeans);
        name->setObjectName(element(u"txtPMName", row));
        name->setAccessibleName(u"Наименование %1"_s.arg(number));
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QString(24, u'Н')));
        grid->addWidget(name, row + 1, 1);
        if (previous)
            setTabOrder(previous, name);
        previous = name;
        for (int f = 0; f < FlagCount; ++f) {
            auto *box = new QCheckBox(ui->fraMeans);
            box->setObjectName(element(kFlags[f].name, row));
            box->setAccessibleName(QString::fromUtf16(kFlags[f].heading) + u' ' + number);
            grid->addWidget(box, row + 1, 2 + f, Qt::AlignHCenter);
            setTabOrder(previous, box);
            previous = box;
        }
    }
    setTabOrder(previous, ui->CmdApply);
    nameField(0)->setFocus(); // the table first
    // The note is known from the model before anything is read, so the window is sized with or without it.
    ui->lblInfo->setVisible(!m_version.hasPaymentMeanNames());

    m_run.bind(ui->CmdApply, [this] { apply(); });
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

dlgPaymentMeans::~dlgPaymentMeans() = default;

QLineEdit *dlgPaymentMeans::nameField(int row) const
{
    return findChild<QLineEdit *>(element(u"txtPMName", row));
}

QCheckBox *dlgPaymentMeans::flagBox(int row, Flag flag) const
{
    return findChild<QCheckBox *>(element(kFlags[flag].name, row));
}

void dlgPaymentMeans::load()
{
    Driver &driver = m_run.driver();
    // The cash and change flags change only between shifts.
    if (DriverValue::whole32(driver.deviceInfo(DeviceInfo::SessionOpen)) != 0) {
        for (int row = 0; row < MeanCount; ++row) {
            flagBox(row, Cash)->setEnabled(false);
            flagBox(row, Change)->setEnabled(false);
        }
    }
    for (qint16 n = 1; n <= MeanCount; ++n) {
        nameField(n - 1)->setText(driver.textDeviceInfo(qint16(PaymentMeanInfo::NameBase + n)));
        for (int f = 0; f < FlagCount; ++f) {
            const QVariant value = driver.deviceInfo(qint16(kFlags[f].infoBase + n));
            flagBox(n - 1, Flag(f))->setChecked(DriverValue::flag(value));
        }
    }
    if (!m_version.hasPaymentMeanNames())
        for (int row = 0; row < MeanCount; ++row)
            nameField(row)->setText(QString::fromUtf16(kDefaultNames[row]));
}

void dlgPaymentMeans::apply()
{
    // Every row is written, changed or not; a refused row does not stop the others, and the status line
    // ends with the first refusal.
    RefusedWrites refused(m_run, CommandRunner::Report::Prefixed);
    for (qint32 n = 1; n <= MeanCount; ++n) {
        const QString name = nameField(n - 1)->text();
        qint32 flags[FlagCount] = {};
        for (int f = 0; f < FlagCount; ++f)
            flags[f] = flagBox(n - 1, Flag(f))->isChecked() ? 1 : 0;
        // A call that failed on its way counts as refused, with the failure as the line shows it.
        int r = -1;
        m_run.run([&] {
            r = m_run.command(u"Программирование..."_s, u"SetPaymentMean"_s, n, name, flags[Card],
                              flags[Cash], flags[Drawer], flags[Change]);
        });
        refused.note(u"Платежное средство %1"_s.arg(n), r);
    }
    refused.showFirst();
}
