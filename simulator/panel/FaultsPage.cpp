/*
 * Builds the faults page, where every change goes to the registry at once through PanelSettings.
 * Each of the five checkboxes writes one DWORD value when toggled, and the checkable list of
 * DriverDispatcher's operations writes the comma-joined FailCommand string on every check change.
 * load fills all widgets from a SimulatorSettings reading with m_loading raised, so the signals
 * that filling fires write nothing back. Names in FailCommand that the list does not hold are kept
 * in m_otherFailing and written back ahead of the checked ones, so a write from the page never
 * drops them.
 */
#include "FaultsPage.h"

#include "DriverDispatcher.h"
#include "PanelSettings.h"
#include "SimulatorSettings.h"
#include "ui_FaultsPage.h"

FaultsPage::FaultsPage(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FaultsPage>())
{
    ui->setupUi(this);
    for (const QString &operation : DriverDispatcher::operations()) {
        auto *item = new QListWidgetItem(operation, ui->FailCommands);
        // Checkable but not selectable; each check change fires itemChanged, which is what drives
        // writeCommands.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Each box is paired with the registry value name it writes, so a new switch needs both a
    // widget and a row here.
    const struct
    {
        QCheckBox *box;
        const char16_t *name;
    } switches[] = {{ui->FaultPaperEnd, u"FaultPaperEnd"},
                    {ui->FaultPaperNearEnd, u"FaultPaperNearEnd"},
                    {ui->FaultPrinterError, u"FaultPrinterError"},
                    {ui->FaultNoLink, u"FaultNoLink"},
                    {ui->Timing, u"Timing"}};
    for (const auto &s : switches) {
        // Converted once and captured by value, so each connection writes its own name.
        const QString name = QString::fromUtf16(s.name);
        connect(s.box, &QCheckBox::toggled, this, [this, name](bool on) {
            // load sets the boxes from code, and without this guard each load would write back the
            // values it had just read.
            if (!m_loading)
                writeSwitch(name, on);
        });
    }
    connect(ui->FailCommands, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            writeCommands();
    });
    // Filtering only hides rows: hidden items keep their check state and still count in
    // failingCommands. A blank filter shows every item, since every text contains the empty
    // string.
    connect(ui->FailFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int i = 0; i < ui->FailCommands->count(); ++i) {
            QListWidgetItem *item = ui->FailCommands->item(i);
            item->setHidden(!item->text().contains(text.trimmed(), Qt::CaseInsensitive));
        }
    });
}

FaultsPage::~FaultsPage() = default;

void FaultsPage::load(const SimulatorSettings &s)
{
    m_loading = true;
    ui->FaultPaperEnd->setChecked(s.faultPaperEnd);
    ui->FaultPaperNearEnd->setChecked(s.faultPaperNearEnd);
    ui->FaultPrinterError->setChecked(s.faultPrinterError);
    ui->FaultNoLink->setChecked(s.faultNoLink);
    ui->Timing->setChecked(s.timing);
    // Starts from every registry name, then removes each name that matches a list item
    // case-insensitively, leaving only the unknown ones. Example: registry "A,x" with "a" in the
    // list checks "a" and leaves {"x"}.
    m_otherFailing = s.failCommands;
    for (int i = 0; i < ui->FailCommands->count(); ++i) {
        QListWidgetItem *item = ui->FailCommands->item(i);
        const bool failing = s.failCommands.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(failing ? Qt::Checked : Qt::Unchecked);
        m_otherFailing.removeIf(
            [&](const QString &name) { return name.compare(item->text(), Qt::CaseInsensitive) == 0; });
    }
    m_loading = false;
    // Needed here because the itemChanged signals fired during load are ignored, and nothing else
    // would refresh the summary.
    showSummary();
}

void FaultsPage::showSummary()
{
    const QStringList failing = failingCommands();
    ui->FailSummary->setText(failing.isEmpty()
                                 ? QStringLiteral("Сбой не задан ни для одной команды.")
                                 : QStringLiteral("Сбой: %1").arg(failing.join(QStringLiteral(", "))));
}

QStringList FaultsPage::failingCommands() const
{
    // Unknown names come first, then the checked items in list order.
    QStringList out = m_otherFailing;
    for (int i = 0; i < ui->FailCommands->count(); ++i)
        if (ui->FailCommands->item(i)->checkState() == Qt::Checked)
            out << ui->FailCommands->item(i)->text();
    return out;
}

void FaultsPage::writeSwitch(const QString &name, bool on)
{
    QString error;
    if (PanelSettings::write(name, RegistryValue::dwordValue(on ? 1 : 0), &error))
        emit status(
            QStringLiteral("%1 = %2: drvtest увидит это при следующей команде").arg(name).arg(on ? 1 : 0));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}

void FaultsPage::writeCommands()
{
    // The summary follows the checks even when the write below fails.
    showSummary();
    const QStringList failing = failingCommands();
    QString error;
    // With nothing failing, an empty string is written.
    if (PanelSettings::write(QStringLiteral("FailCommand"), RegistryValue::string(failing.join(u',')),
                             &error))
        emit status(QStringLiteral("FailCommand = \"%1\": drvtest увидит это при следующей команде")
                        .arg(failing.join(u',')));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}
