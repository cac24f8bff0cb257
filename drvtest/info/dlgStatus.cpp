#include "dlgStatus.h"

#include "Driver.h"
#include "StatusLine.h"
#include "WindowPlacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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

dlgStatus::dlgStatus(std::shared_ptr<Driver> driver, qint32 majorVersion, QWidget *parent)
    : QDialog(parent), m_driver(std::move(driver)), m_MajorVersion(majorVersion)
{
    setObjectName(u"dlgStatus"_s);
    setWindowTitle(u"Статус устройства"_s);

    fraSample1 = new QGroupBox(this);
    fraSample1->setObjectName(u"fraSample1"_s);
    lvStatus = new QTreeWidget(fraSample1);
    lvStatus->setObjectName(u"lvStatus"_s);
    lvStatus->setColumnCount(1);
    lvStatus->setHeaderLabels({u"Параметр"_s});
    lvStatus->setRootIsDecorated(false);
    lvStatus->setUniformRowHeights(true);
    lvStatus->header()->setStretchLastSection(true);
    auto *frameLayout = new QVBoxLayout(fraSample1);
    frameLayout->addWidget(lvStatus);

    StatusText = new QLineEdit(this);
    StatusText->setObjectName(u"StatusText"_s);
    StatusText->setReadOnly(true);

    CancelButton = new QPushButton(u"Закрыть"_s, this);
    CancelButton->setObjectName(u"CancelButton"_s);
    CancelButton->setDefault(true);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(StatusText, 1);
    bottom->addWidget(CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraSample1, 1);
    layout->addLayout(bottom);

    resize(420, 480);
}

void dlgStatus::showEvent(QShowEvent *event)
{
    if (!m_loaded) {
        m_loaded = true;
        WindowPlacement::centreOnScreen(this);
        load();
    }
    QDialog::showEvent(event);
}

void dlgStatus::load()
{
    lvStatus->clear();
    StatusText->clear();
    const QString deviceInfo = u"GetDeviceInfo"_s;
    try {
        if (!m_bPrinterOnly) {
            for (qint16 n = 1; n <= 14; ++n)
                addRow(QString::fromUtf16(kFlagLabels[n - 1]), deviceInfo, n);
            if (m_MajorVersion >= 5)
                addRow(u"Бизнес-день открыт"_s, deviceInfo, 42);
        }
        if (m_MajorVersion >= 6) {
            addRow(u"Конец бумаги в подкладном принтере"_s, deviceInfo, 43);
            addRow(u"Конец бумаги в термо-принтере"_s, deviceInfo, 44);
        }
        if (!m_bPrinterOnly && m_MajorVersion >= 6)
            addRow(u"Режим покупки"_s, u"GetDeviceOpt"_s, 46);
    } catch (const DriverError &e) {
        StatusLine::showFailure(StatusText, e.description());
    }
}

void dlgStatus::addRow(const QString &label, const QString &operation, qint16 number)
{
    const qint32 value = m_driver->value(operation, number).toInt();
    auto *item = new QTreeWidgetItem(lvStatus, {label});
    // The ticks show the registrar's state; the user cannot change them.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(0, value == 1 ? Qt::Checked : Qt::Unchecked);
}
