/*
 * Builds the tax window's rows of rate fields and chain fields, fills them from the driver when
 * the window is first shown, and on Apply writes back only what the user changed. m_rates,
 * m_chains and m_useChains hold the registrar's values as loaded, and then as successfully
 * written. apply() compares the fields against these copies, so a refused write keeps the old copy
 * and Apply stays enabled for another try. UpdateTaxFields() decides which rate fields can be
 * edited. It runs after load() and again after the use-chains option is written, because that
 * option locks or unlocks the rates.
 */
#include "FormTaxes.h"

#include "ChildWindow.h"
#include "Controls.h"
#include "DeviceContext.h"
#include "DisabledReasons.h"
#include "DriverValue.h"
#include "FieldLabel.h"
#include "FieldReader.h"
#include "Form.h"
#include "ProtocolNumbers.h"
#include "RefusedWrites.h"
#include "WindowPlacement.h"
#include "dlgEditChain.h"
#include "ui_FormTaxes.h"

#include <QFontDatabase>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Object name of chain field `index`, counted from 0. The field is created under this name and
// chainField() finds it by the same name, so the two must agree.
QString chainFieldName(int index)
{
    return u"TextChain_%1"_s.arg(index);
}

} // namespace

FormTaxes::FormTaxes(const DeviceContext &context, QWidget *parent)
    : QDialog(parent), ui(setUpForm<Ui::FormTaxes>(this)), m_run(ui->StatusText, context.GetTarvik()),
      m_mainVersion(context.version)
{
    // Under the rates and chains, why some of them are disabled.
    m_disabledNote = DisabledReasons::note(u"lblDisabledNote"_s, this);
    // Places the note directly after the groups widget in the dialog's main layout.
    ui->layout->insertWidget(ui->layout->indexOf(ui->groups) + 1, m_disabledNote);
    for (int i = 0; i < RateCount; ++i) {
        Controls::fitDigits(rateField(i), 6);
        // textEdited is not emitted by setText, unlike textChanged, so load() filling the fields
        // does not enable Apply.
        connect(rateField(i), &QLineEdit::textEdited, ui->CmdApply,
                [this] { ui->CmdApply->setEnabled(true); });
    }
    // clicked is not emitted by setChecked, so load() ticking the box leaves Apply disabled.
    connect(ui->CheckUseTaxChains, &QCheckBox::clicked, ui->CmdApply,
            [this] { ui->CmdApply->setEnabled(true); });

    // The chains as a table: label, read-only field, editor button.
    QWidget *previous = ui->CheckUseTaxChains;
    for (int i = 0; i < ChainCount; ++i) {
        // Each chain field is wide enough for TaxChainTree::Length characters in a fixed-pitch
        // font, so the positions of different chains line up.
        QLineEdit *field = Controls::display(chainFieldName(i), ui->fraChains, TaxChainTree::Length);
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        Controls::fitDigits(field, TaxChainTree::Length);
        QPushButton *edit = Controls::button(u"CmdEditChain_%1"_s.arg(i), u"..."_s, ui->fraChains);
        edit->setAccessibleName(u"Изменить цепочку %1"_s.arg(i + 1));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u"...."_s) + 24);
        ui->chainGrid->addWidget(labelFor(u"Цепочка %1"_s.arg(i + 1), field, ui->fraChains), i, 0);
        ui->chainGrid->addWidget(field, i, 1);
        ui->chainGrid->addWidget(edit, i, 2);
        // The index is captured by value: button i edits chain i, which is shown to the user as i
        // + 1.
        m_run.bind(edit, [this, i] { editChain(i); });
        // Tab order runs from the use-chains box through each field and its button, and ends at
        // Apply.
        setTabOrder(previous, field);
        setTabOrder(field, edit);
        previous = edit;
    }
    setTabOrder(previous, ui->CmdApply);

    m_run.bind(ui->CmdApply, [this] { apply(); });
    m_run.onFirstShow(this, [this] {
        WindowPlacement::place(this);
        load();
    });
}

FormTaxes::~FormTaxes() = default;

QLineEdit *FormTaxes::rateField(int index) const
{
    // `index` must be 0..RateCount-1. The array of the form's four rate fields is rebuilt on each
    // call.
    QLineEdit *const fields[RateCount] = {ui->Text1, ui->Text2, ui->Text3, ui->Text4};
    return fields[index];
}

QLineEdit *FormTaxes::chainField(int index) const
{
    // The field is looked up by object name on each call. findChild gives null when no child has
    // that name, so `index` must be 0..ChainCount-1.
    return findChild<QLineEdit *>(chainFieldName(index));
}

void FormTaxes::load()
{
    m_run.show(u"Initializing..."_s);
    Driver &driver = m_run.driver();
    // A nonzero value means a shift is open, which locks the rate fields.
    m_sessionOpen = DriverValue::whole32(driver.deviceInfo(DeviceInfo::SessionOpen)) != 0;
    // The driver numbers rates and chains from 1, while the arrays and fields count from 0.
    for (qint16 n = 1; n <= RateCount; ++n) {
        m_rates[n - 1] = DriverValue::whole16(driver.value(u"GetTaxRate"_s, n));
        rateField(n - 1)->setText(QString::number(m_rates[n - 1]));
    }
    // m_version must be read before m_useChains. On a model without chains, m_useChains is not
    // read and keeps its earlier value, 0 when the window first loads.
    m_version = ModelVersion::readMajorOnly(driver);
    if (m_version.hasTaxChains())
        m_useChains = DriverValue::whole16(driver.value(u"GetDeviceOpt"_s, DeviceOption::UseTaxChains));
    // Runs after m_version, m_sessionOpen and m_useChains are set, because it uses all three.
    UpdateTaxFields();
    if (m_version.hasTaxChains()) {
        for (qint16 n = 1; n <= ChainCount; ++n) {
            m_chains[n - 1] = driver.value(u"GetTaxChain"_s, n).toString();
            chainField(n - 1)->setText(m_chains[n - 1]);
        }
    }
    // The box is ticked only for a value of exactly 1.
    ui->CheckUseTaxChains->setChecked(m_useChains == 1);
    m_run.show(QString());
    // Comes last, so loading leaves Apply disabled until the user changes something.
    ui->CmdApply->setEnabled(false);
}

void FormTaxes::UpdateTaxFields()
{
    const bool chainsModel = m_version.hasTaxChains();
    // The window's own reading knows the major version only: the model as the main window knows it,
    // unless the two disagree.
    const QString lacking = u"Не поддерживается моделью %1"_s.arg(
        m_version.m_MajorVersion == m_mainVersion.m_MajorVersion ? m_mainVersion.name()
                                                                 : QString::number(m_version.m_MajorVersion));
    // Reasons add up. On a chains model with an open shift and chains switched on, each rate field
    // gets two reasons.
    QStringList rateReasons;
    if (!chainsModel)
        rateReasons << lacking;
    if (m_sessionOpen)
        rateReasons << u"Изменяется только при закрытой смене"_s;
    if (chainsModel && m_useChains != 0)
        rateReasons << u"Изменяется только при выключенных налоговых цепочках"_s;
    for (int i = 0; i < RateCount; ++i) {
        // Each field is enabled first and then disabled once per reason, so a field with no
        // reasons ends up enabled.
        DisabledReasons::enable(rateField(i));
        for (const QString &reason : rateReasons)
            DisabledReasons::disable(rateField(i), reason);
    }
    // The use-chains box can be changed only on a model with tax chains.
    DisabledReasons::setEnabled(ui->CheckUseTaxChains, chainsModel, lacking);
    // Refreshes the note under the groups after the reasons have changed.
    DisabledReasons::show(m_disabledNote, DisabledReasons::within(this));
}

void FormTaxes::editChain(int index)
{
    // The editor reads sChain when it is first shown, so sChain is set before the editor is
    // opened.
    dlgEditChain editor(this);
    editor.sChain = chainField(index)->text();
    editor.setWindowTitle(u"Цепочка № %1"_s.arg(index + 1));
    ChildWindow::open(editor);
    // Cancel leaves both the field and Apply as they were.
    if (!editor.bOk)
        return;
    // Only the field changes here; the registrar is written by apply().
    chainField(index)->setText(editor.sChain);
    ui->CmdApply->setEnabled(true);
}

void FormTaxes::apply()
{
    // Every rate is read before anything is written: a number beyond 16 bits stops the whole Apply.
    FieldReader read(m_run);
    QLabel *const labels[RateCount] = {ui->lblRate1, ui->lblRate2, ui->lblRate3, ui->lblRate4};
    // Starts as zeros; the reader fills each rate.
    std::array<qint16, RateCount> rates{};
    for (int i = 0; i < RateCount; ++i)
        rates[i] = read.leading16(rateField(i), labels[i]->text());
    // If any field failed to read, nothing is written at all.
    if (!read.ok())
        return;
    const qint16 useChains = ui->CheckUseTaxChains->isChecked() ? 1 : 0;

    // Every changed value is written in turn; a refused one stays as it was loaded, so that the next
    // Apply tries it again.
    RefusedWrites refused(m_run, CommandRunner::Report::TextAlone);
    // Strips '&' mnemonic markers so the caption reads cleanly in the refusal report.
    auto plain = [](QString caption) { return caption.remove(u'&'); };
    for (qint16 n = 1; n <= RateCount; ++n) {
        if (rates[n - 1] == m_rates[n - 1])
            continue;
        // A true result from note() updates the loaded copy. After that, the same value is no
        // longer treated as a change.
        if (refused.note(plain(labels[n - 1]->text()),
                         m_run.commandComment(QString(), u"SetTaxRate"_s, n, rates[n - 1])))
            m_rates[n - 1] = rates[n - 1];
    }
    // On a model without chains, both the fields and the copies stay empty, so nothing is written
    // unless a chain was edited.
    for (qint16 n = 1; n <= ChainCount; ++n) {
        const QString chain = chainField(n - 1)->text();
        if (chain == m_chains[n - 1])
            continue;
        if (refused.note(u"Цепочка %1"_s.arg(n), m_run.commandComment(QString(), u"SetTaxChain"_s, n, chain)))
            m_chains[n - 1] = chain;
    }
    // The option is written last. Once it has been written, the rate fields are evaluated again.
    if (useChains != m_useChains &&
        refused.note(
            plain(ui->CheckUseTaxChains->text()),
            m_run.commandComment(QString(), u"SetDeviceOpt"_s, DeviceOption::UseTaxChains, useChains))) {
        m_useChains = useChains;
        UpdateTaxFields();
    }
    refused.showFirst();
    // Apply stays enabled only while some write was refused.
    ui->CmdApply->setEnabled(refused.any());
}
