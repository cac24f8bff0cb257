#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <QString>
#include <array>
#include <memory>

class DeviceContext;
class QLabel;
class QLineEdit;
namespace Ui {
class FormTaxes;
}

// "Налоги": the registrar's four tax rates, its eight tax chains (edited in the chain editor) and the
// option that switches the chains on. Keeps the values loaded when it opened and on "Применить" writes
// only those that differ, rates first, then chains, then the option.
class FormTaxes : public QDialog
{
    Q_OBJECT
public:
    FormTaxes(const DeviceContext &context, QWidget *parent = nullptr);
    ~FormTaxes() override;

    static constexpr int RateCount = 4;
    static constexpr int ChainCount = 8;

private:
    void load();
    // Enables the rate fields (version 3 on, chains off, no shift open) and the use-chains box
    // (version 3 on).
    void UpdateTaxFields();
    // Opens the chain editor on chain `index` + 1; an accepted chain replaces the field's text.
    void editChain(int index);
    void apply();

    QLineEdit *rateField(int index) const;
    QLineEdit *chainField(int index) const;

    std::unique_ptr<Ui::FormTaxes> ui;
    CommandRunner m_run;

    // What the registrar holds, as loaded and then as written.
    std::array<qint16, RateCount> m_rates{};
    std::array<QString, ChainCount> m_chains{};
    qint16 m_useChains = 0;
    bool m_sessionOpen = false;
    ModelVersion m_version;            // the major version, read when the window opens
    const ModelVersion &m_mainVersion; // the model as the main window knows it, for its name
    QLabel *m_disabledNote = nullptr;  // why the disabled fields are
};
