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
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Each switch, its registry value and the words the panel says it in.
    const struct
    {
        QCheckBox *box;
        const char16_t *name;
        const char16_t *words;
    } switches[] = {{ui->FaultPaperEnd, u"FaultPaperEnd", u"Конец бумаги"},
                    {ui->FaultPaperNearEnd, u"FaultPaperNearEnd", u"Бумага заканчивается"},
                    {ui->FaultPrinterError, u"FaultPrinterError", u"Ошибка принтера"},
                    {ui->FaultNoLink, u"FaultNoLink", u"Нет связи с устройством"},
                    {ui->Timing, u"Timing", u"Время устройства как у настоящего регистратора"}};
    for (const auto &s : switches) {
        const QString name = QString::fromUtf16(s.name);
        const QString words = QString::fromUtf16(s.words);
        connect(s.box, &QCheckBox::toggled, this, [this, name, words](bool on) {
            if (!m_loading)
                writeSwitch(name, words, on);
        });
    }
    connect(ui->FailCommands, &QListWidget::itemChanged, this, [this] {
        if (!m_loading)
            writeCommands();
    });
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
    m_otherFailing = s.failCommands;
    for (int i = 0; i < ui->FailCommands->count(); ++i) {
        QListWidgetItem *item = ui->FailCommands->item(i);
        const bool failing = s.failCommands.contains(item->text(), Qt::CaseInsensitive);
        item->setCheckState(failing ? Qt::Checked : Qt::Unchecked);
        m_otherFailing.removeIf(
            [&](const QString &name) { return name.compare(item->text(), Qt::CaseInsensitive) == 0; });
    }
    m_loading = false;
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
    QStringList out = m_otherFailing;
    for (int i = 0; i < ui->FailCommands->count(); ++i)
        if (ui->FailCommands->item(i)->checkState() == Qt::Checked)
            out << ui->FailCommands->item(i)->text();
    return out;
}

void FaultsPage::writeSwitch(const QString &name, const QString &words, bool on)
{
    QString error;
    if (PanelSettings::write(name, RegistryValue::dwordValue(on ? 1 : 0), &error))
        emit status(QStringLiteral("«%1» %2: drvtest увидит это при следующей команде")
                        .arg(words, on ? QStringLiteral("включено") : QStringLiteral("выключено")));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}

void FaultsPage::writeCommands()
{
    showSummary();
    const QStringList failing = failingCommands();
    QString error;
    if (PanelSettings::write(QStringLiteral("FailCommand"), RegistryValue::string(failing.join(u',')),
                             &error))
        emit status((failing.isEmpty() ? QStringLiteral("Сбой не задан ни для одной команды")
                                       : QStringLiteral("Команды со сбоем: %1").arg(failing.join(u", "))) +
                    QStringLiteral(": drvtest увидит это при следующей команде"));
    else
        emit status(QStringLiteral("Ошибка: %1").arg(error));
}
