/*
 * Shows the computer's time, the simulator's clock offset, the device's own offset and the
 * resulting device time, refreshed every second, and lets the user move the offset. Each button
 * works out a new offset and passes it to setOffset. setOffset writes it to the ClockOffset
 * setting first and adopts it only when that write succeeds, then refreshes the labels and the
 * time editor and reports through status. The device time is the page's clock plus both offsets,
 * so load and setDeviceOwnOffset just change a field and refresh.
 */
#include "ClockPage.h"

#include "PanelSettings.h"
#include "SimulatorSettings.h"
#include "ui_ClockPage.h"

#include <QTimer>

namespace {
const QString kShown = QStringLiteral("dd.MM.yyyy HH:mm:ss");
}

ClockPage::ClockPage(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ClockPage>()), m_timer(new QTimer(this)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    ui->setupUi(this);
    connect(ui->AddHour, &QPushButton::clicked, this, [this] { setOffset(m_offset + 3600); });
    connect(ui->AddDay, &QPushButton::clicked, this, [this] { setOffset(m_offset + 86400); });
    connect(ui->ResetClock, &QPushButton::clicked, this, [this] { setOffset(0); });
    connect(ui->SetDeviceTime, &QPushButton::clicked, this, [this] {
        const QDateTime now = m_clock();
        // The chosen time minus now is the total shift wanted. The device's own offset is
        // subtracted because deviceTime adds it back: wanting two hours ahead with an own offset
        // of 1800 writes 5400.
        setOffset(now.secsTo(ui->DeviceTimeEdit->dateTime()) - m_deviceOwn);
    });
    connect(m_timer, &QTimer::timeout, this, &ClockPage::tick);
    m_timer->start(1000);
    // Fills the labels before the timer's first timeout.
    tick();
    // The editor is set here and on changes, not in tick, so the user's editing is not overwritten
    // every second.
    ui->DeviceTimeEdit->setDateTime(deviceTime());
}

ClockPage::~ClockPage() = default;

void ClockPage::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    tick();
    ui->DeviceTimeEdit->setDateTime(deviceTime());
}

void ClockPage::load(const SimulatorSettings &settings)
{
    m_offset = settings.clockOffset;
    tick();
}

void ClockPage::setDeviceOwnOffset(qint64 seconds)
{
    m_deviceOwn = seconds;
    tick();
}

QDateTime ClockPage::deviceTime() const
{
    return m_clock().addSecs(m_offset + m_deviceOwn);
}

QString ClockPage::describeOffset(qint64 seconds)
{
    if (seconds == 0)
        return QStringLiteral("нет");
    const QChar sign = seconds < 0 ? u'−' : u'+';
    qint64 s = seconds < 0 ? -seconds : seconds;
    const qint64 days = s / 86400;
    s %= 86400;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0'));
    // 5400 gives "+01:30:00"; 90000 gives "+1 д 01:00:00".
    return days ? QStringLiteral("%1%2 д %3").arg(sign).arg(days).arg(time) : sign + time;
}

void ClockPage::setOffset(qint64 seconds)
{
    // Kept within a signed 32-bit value, whose bit pattern is what the DWORD stores.
    const qint64 clamped = qBound(qint64(-0x7fffffff), seconds, qint64(0x7fffffff));
    QString error;
    if (!PanelSettings::write(QStringLiteral("ClockOffset"),
                              RegistryValue::dwordValue(quint32(qint32(clamped))), &error)) {
        emit status(QStringLiteral("Ошибка: %1").arg(error));
        // A failed write leaves the shown offset unchanged.
        return;
    }
    m_offset = clamped;
    tick();
    ui->DeviceTimeEdit->setDateTime(deviceTime());
    emit status(clamped == 0
                    ? QStringLiteral("Часы устройства идут как часы компьютера: время устройства %1 "
                                     "со следующей команды")
                          .arg(deviceTime().toString(kShown))
                    : QStringLiteral("Часы устройства %1 часов компьютера на %2: время устройства %3 "
                                     "со следующей команды")
                          .arg(clamped < 0 ? QStringLiteral("отстают от") : QStringLiteral("впереди"),
                               describeOffset(clamped < 0 ? -clamped : clamped).mid(1),
                               deviceTime().toString(kShown)));
}

void ClockPage::tick()
{
    ui->ComputerTime->setText(m_clock().toString(kShown));
    ui->ClockOffsetText->setText(describeOffset(m_offset));
    ui->DeviceOwnOffset->setText(describeOffset(m_deviceOwn));
    ui->DeviceTime->setText(deviceTime().toString(kShown));
}
