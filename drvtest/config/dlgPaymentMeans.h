#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
class QCheckBox;
class QLineEdit;
namespace Ui {
class dlgPaymentMeans;
}

// "Платежные средства": the registrar's eight payment means (the tender types 1..8), one row each with
// a name and four flags. "Применить" writes all eight rows, changed or not.
class dlgPaymentMeans : public QDialog
{
    Q_OBJECT
public:
    dlgPaymentMeans(const DeviceContext &context, QWidget *parent = nullptr);
    ~dlgPaymentMeans() override;

    static constexpr int MeanCount = 8;

    // The flag columns, in the order SetPaymentMean takes them.
    enum Flag { Card, Cash, Drawer, Change, FlagCount };

private:
    void load();
    void apply();

    QLineEdit *nameField(int row) const;
    QCheckBox *flagBox(int row, Flag flag) const;

    std::unique_ptr<Ui::dlgPaymentMeans> ui;
    CommandRunner m_run;
    const ModelVersion m_version;
};
