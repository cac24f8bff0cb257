#pragma once

#include "DeviceMemory.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class MemoryPage;
}

// The memory page: the fiscal memory (Z reports) and the ЭКЛЗ journal as read-only tables from the
// device's database, opened read-only; an integrity check on demand; "Новое устройство".
class MemoryPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryPage(QWidget *parent = nullptr);
    ~MemoryPage() override;

    void setDataDirectory(const QString &directory);
    QString dataDirectory() const { return m_directory; }
    void refresh(); // reads the device's memory again
    const DeviceMemory &memory() const { return m_memory; }
    // The full integrity check; true when the database is sound.
    bool checkIntegrity();
    // Asks, then moves the device to a backup and starts an empty one. True when done.
    bool newDevice();
    // The time backups are named by (tests set their own).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void status(const QString &text);
    void memoryRead(); // memory() holds a new reading
    void deviceReplaced(const QString &backup);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();
    void showJournalText();

    std::unique_ptr<Ui::MemoryPage> ui;
    QString m_directory;
    DeviceMemory m_memory;
    std::function<QDateTime()> m_clock;
};
