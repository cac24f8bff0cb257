#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class FaultsPage;
}
struct SimulatorSettings;

// The faults page: switches for paper end, paper near end, printer error and no link, the device's own
// time (Timing), and the commands that fail, written to the simulator's registry values as they are
// switched.
class FaultsPage : public QWidget
{
    Q_OBJECT

public:
    explicit FaultsPage(QWidget *parent = nullptr);
    ~FaultsPage() override;

    // Shows what the registry holds (after the panel starts or the registry changed).
    void load(const SimulatorSettings &settings);
    // The value FailCommand gets: the operations checked, and names the list does not know kept as the
    // registry had them.
    QStringList failingCommands() const;

signals:
    void status(const QString &text);

private:
    void writeSwitch(const QString &name, bool on);
    void writeCommands();
    void showSummary();

    std::unique_ptr<Ui::FaultsPage> ui;
    bool m_loading = false;
    QStringList m_otherFailing; // names in the registry value that are not operations of the list
};
