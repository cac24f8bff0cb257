/*
 * Builds the panel's tabs, sends each page's status signal to one status line, and keeps the pages
 * in step with the simulator's settings. A 500 ms timer polls a watch on the current user's
 * registry file and reloads the settings when it changed. Printing or switching tabs starts a 300
 * ms single-shot timer that reads the memory again, but only while the memory or clock tab is
 * showing. Each memory read hands the device's stored clock offset to the clock page.
 */
#include "SimulatorPanel.h"

#include "ClockPage.h"
#include "FaultsPage.h"
#include "MemoryPage.h"
#include "ModelPage.h"
#include "Registry.h"
#include "RegistryWatch.h"
#include "StateKey.h"
#include "StatusLine.h"
#include "TapeFollower.h"
#include "TapePage.h"
#include "ui_SimulatorPanel.h"

#include <QDir>
#include <QTimer>

SimulatorPanel::SimulatorPanel(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::SimulatorPanel>()), m_tape(new TapePage),
      m_faults(new FaultsPage), m_model(new ModelPage), m_clock(new ClockPage), m_memory(new MemoryPage),
      m_registry(std::make_unique<RegistryWatch>()), m_registryTimer(new QTimer(this)),
      m_memoryTimer(new QTimer(this))
{
    ui->setupUi(this);
    ui->Pages->addTab(m_tape, QStringLiteral("Лента"));
    ui->Pages->addTab(m_faults, QStringLiteral("Неисправности"));
    ui->Pages->addTab(m_model, QStringLiteral("Модель"));
    ui->Pages->addTab(m_clock, QStringLiteral("Часы"));
    ui->Pages->addTab(m_memory, QStringLiteral("Память"));
    connect(m_tape, &TapePage::status, this, &SimulatorPanel::showStatus);
    connect(m_faults, &FaultsPage::status, this, &SimulatorPanel::showStatus);
    connect(m_model, &ModelPage::status, this, &SimulatorPanel::showStatus);
    connect(m_clock, &ClockPage::status, this, &SimulatorPanel::showStatus);
    connect(m_memory, &MemoryPage::status, this, &SimulatorPanel::showStatus);
    connect(m_memory, &MemoryPage::memoryRead, this, [this] {
        // The clock page gets the offset the device itself holds, taken from the memory snapshot
        // under the clock offset key's name.
        m_clock->setDeviceOwnOffset(m_memory->memory().values.value(Key::clockOffset.name()).toLongLong());
    });
    connect(m_memory, &MemoryPage::deviceReplaced, this,
            [this] { m_tape->setTapeFile(QDir(dataDirectory()).filePath(QStringLiteral("tape.txt"))); });
    // The memory is read again shortly after the device printed (a command was accepted).
    m_memoryTimer->setSingleShot(true);
    // Starting a single-shot timer that is already running pushes its timeout back, so a burst of
    // prints leads to one read 300 ms after the last.
    m_memoryTimer->setInterval(300);
    connect(m_memoryTimer, &QTimer::timeout, this, [this] {
        if (ui->Pages->currentWidget() == m_memory || ui->Pages->currentWidget() == m_clock)
            m_memory->refresh();
    });
    connect(m_tape, &TapePage::printed, this, &SimulatorPanel::refreshMemorySoon);
    connect(ui->Pages, &QTabWidget::currentChanged, this, &SimulatorPanel::refreshMemorySoon);
    connect(m_registryTimer, &QTimer::timeout, this, &SimulatorPanel::pollRegistry);

    // Polling only asks the watch whether the file changed; the settings are reloaded only when it
    // did.
    m_registry->watch(Registry::filePath(Registry::CurrentUser));
    reloadSettings();
    m_registryTimer->start(500);
    resize(1240, 760); // the paper at 100 % beside the list of documents
}

SimulatorPanel::~SimulatorPanel() = default;

void SimulatorPanel::reloadSettings()
{
    const QString before = m_tape->follower().file();
    m_settings = SimulatorSettings::load();
    m_faults->load(m_settings);
    m_model->load(m_settings);
    m_clock->load(m_settings);
    const QString directory = m_settings.effectiveDataDirectory();
    const QString tape = QDir(directory).filePath(QStringLiteral("tape.txt"));
    // Comparing with the tape file already followed keeps the tape view and the memory page from
    // being reset by a reload that leaves the data directory alone.
    if (tape != before) {
        m_tape->setTapeFile(tape);
        m_memory->setDataDirectory(directory);
    }
    setWindowTitle(QStringLiteral("Панель имитатора Тарвик — %1").arg(directory));
}

void SimulatorPanel::pollRegistry()
{
    if (m_registry->changed())
        reloadSettings();
}

void SimulatorPanel::refreshMemorySoon()
{
    m_memoryTimer->start();
}

QString SimulatorPanel::statusText() const
{
    return ui->StatusText->text();
}

void SimulatorPanel::showStatus(const QString &text)
{
    StatusLine::show(ui->StatusText, text);
}
