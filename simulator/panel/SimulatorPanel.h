#pragma once

#include "SimulatorSettings.h"

#include <QWidget>
#include <memory>

namespace Ui {
class SimulatorPanel;
}
class ClockPage;
class FaultsPage;
class MemoryPage;
class ModelPage;
class RegistryWatch;
class TapePage;
class QTimer;

// tarvik-simulator-panel: watches and steers the simulated registrar beside drvtest — its paper tape, the
// faults it injects, its model, its clock and its memory. Works on the data directory and the registry
// key the simulator uses; never holds the device.
class SimulatorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SimulatorPanel(QWidget *parent = nullptr);
    ~SimulatorPanel() override;

    TapePage *tapePage() const { return m_tape; }
    FaultsPage *faultsPage() const { return m_faults; }
    ModelPage *modelPage() const { return m_model; }
    ClockPage *clockPage() const { return m_clock; }
    MemoryPage *memoryPage() const { return m_memory; }
    QString dataDirectory() const { return m_settings.effectiveDataDirectory(); }
    QString statusText() const;

    // Reads the registry again (the panel looks by itself twice a second).
    void reloadSettings();

private:
    void showStatus(const QString &text);
    void pollRegistry();
    void refreshMemorySoon();

    std::unique_ptr<Ui::SimulatorPanel> ui;
    TapePage *m_tape;
    FaultsPage *m_faults;
    ModelPage *m_model;
    ClockPage *m_clock;
    MemoryPage *m_memory;
    SimulatorSettings m_settings;
    std::unique_ptr<RegistryWatch> m_registry;
    QTimer *m_registryTimer;
    QTimer *m_memoryTimer;
};
