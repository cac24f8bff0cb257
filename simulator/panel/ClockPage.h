#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class ClockPage;
}
class QTimer;
struct SimulatorSettings;

// The device clock page: the device's offset from the computer's clock (the simulator's ClockOffset
// value), moved by an hour, a day, or to a chosen time, so a long shift or an ЭКЛЗ report across dates
// can be rehearsed in minutes.
class ClockPage : public QWidget
{
    Q_OBJECT

public:
    explicit ClockPage(QWidget *parent = nullptr);
    ~ClockPage() override;

    void load(const SimulatorSettings &settings);
    // The offset the device set itself (SetDate/SetTime), read from its memory.
    void setDeviceOwnOffset(qint64 seconds);
    qint64 offset() const { return m_offset; }
    // The clock the page reads the computer's time from (tests set their own).
    void setClock(std::function<QDateTime()> clock);
    QDateTime deviceTime() const;
    // Writes a new offset (clamped to what the registry value holds).
    void setOffset(qint64 seconds);
    static QString describeOffset(qint64 seconds); // "+1 д 02:00:00", "нет"

signals:
    void status(const QString &text);

private:
    void tick();

    std::unique_ptr<Ui::ClockPage> ui;
    QTimer *m_timer;
    std::function<QDateTime()> m_clock;
    qint64 m_offset = 0;
    qint64 m_deviceOwn = 0;
};
