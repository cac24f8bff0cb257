#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class dlgInfo;
}

// The registrar's identification texts, read once when the window opens, and any text descriptor or
// message read by its number.
class dlgInfo : public QDialog
{
    Q_OBJECT
public:
    dlgInfo(const DeviceContext &context, QWidget *parent = nullptr);
    ~dlgInfo() override;

private:
    void load();
    // Reads the text of `number` (passed as a 32-bit integer) into `value`.
    void readText(qint32 number, QLineEdit *value);

    std::unique_ptr<Ui::dlgInfo> ui;
    CommandRunner m_run;
    const ModelVersion m_version;
};
