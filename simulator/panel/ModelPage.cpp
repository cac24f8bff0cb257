/*
 * Edits the model values in place and writes them to the registry only on Apply. m_edited is set
 * by any user edit and cleared by Apply or Revert, and it keeps load from overwriting fields the
 * user is changing. m_loading keeps show's own setValue and setText calls from counting as edits.
 * Revert drops the edit and shows a fresh SimulatorSettings::load; Apply writes all six values in
 * one PanelSettings::write.
 */
#include "ModelPage.h"

#include "PanelSettings.h"
#include "SimulatorSettings.h"
#include "ui_ModelPage.h"

ModelPage::ModelPage(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::ModelPage>())
{
    ui->setupUi(this);
    const auto edited = [this] {
        if (!m_loading)
            setEdited(true);
    };
    for (QSpinBox *box : {ui->MajorVersion, ui->MinorVersion, ui->EklzCapacity}) {
        // valueChanged also fires for changes made from code, which is why edited checks
        // m_loading.
        connect(box, &QSpinBox::valueChanged, this, edited);
        // As wide as its digits, the arrows against them (the form's column would stretch it).
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    // textEdited fires only for the user's typing, not for setText.
    for (QLineEdit *edit : {ui->SerialNumber, ui->TaxNumber, ui->RegistrationNumber})
        connect(edit, &QLineEdit::textEdited, this, edited);
    connect(ui->ApplyModel, &QPushButton::clicked, this, &ModelPage::apply);
    connect(ui->RevertModel, &QPushButton::clicked, this, [this] {
        setEdited(false);
        show(SimulatorSettings::load());
    });
    // Apply and Revert start disabled until something is edited.
    setEdited(false);
}

ModelPage::~ModelPage() = default;

void ModelPage::load(const SimulatorSettings &settings)
{
    // While edited, new registry readings are not shown; the user's values stand until Apply or
    // Revert.
    if (!m_edited)
        show(settings);
}

void ModelPage::show(const SimulatorSettings &s)
{
    m_loading = true;
    ui->MajorVersion->setValue(s.majorVersion);
    ui->MinorVersion->setValue(s.minorVersion);
    ui->SerialNumber->setText(s.serialNumber);
    ui->TaxNumber->setText(s.taxNumber);
    ui->RegistrationNumber->setText(s.registrationNumber);
    ui->EklzCapacity->setValue(s.eklzCapacity);
    m_loading = false;
}

void ModelPage::setEdited(bool edited)
{
    m_edited = edited;
    ui->ApplyModel->setEnabled(edited);
    ui->RevertModel->setEnabled(edited);
}

void ModelPage::apply()
{
    QString error;
    // The text fields are trimmed before writing, and the spin box values are written as unsigned
    // DWORDs.
    const bool ok = PanelSettings::write(
        {{QStringLiteral("MajorVersion"), RegistryValue::dwordValue(quint32(ui->MajorVersion->value()))},
         {QStringLiteral("MinorVersion"), RegistryValue::dwordValue(quint32(ui->MinorVersion->value()))},
         {QStringLiteral("SerialNumber"), RegistryValue::string(ui->SerialNumber->text().trimmed())},
         {QStringLiteral("TaxNumber"), RegistryValue::string(ui->TaxNumber->text().trimmed())},
         {QStringLiteral("RegistrationNumber"),
          RegistryValue::string(ui->RegistrationNumber->text().trimmed())},
         {QStringLiteral("EklzCapacity"), RegistryValue::dwordValue(quint32(ui->EklzCapacity->value()))}},
        &error);
    if (!ok) {
        emit status(QStringLiteral("Ошибка: %1").arg(error));
        return;
    }
    // Only a successful write clears the edited state. On failure the fields and buttons stay as
    // they were, so Apply can be tried again.
    setEdited(false);
    emit status(QStringLiteral("Модель %1.%2 записана в реестр: она вступит в силу при следующем InitDevice")
                    .arg(ui->MajorVersion->value())
                    .arg(ui->MinorVersion->value()));
}
