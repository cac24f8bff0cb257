#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>

class DeviceContext;
namespace Ui {
class FormTextDoc;
}

// "Текстовый чек": prints free text lines into an open text document and ends it. For a text document
// without a number on registrars of version 4 or later, the print style (double width, double height,
// underline) is switched through driver options.
class FormTextDoc : public QDialog
{
    Q_OBJECT
public:
    explicit FormTextDoc(DeviceContext &context, QWidget *parent = nullptr);
    ~FormTextDoc() override;

    // The kind of the open document, set by the opener before the window is shown: 3 a text document,
    // 7 a text document without a number.
    qint32 m_DocumentType = 3;

private:
    void load();
    void showExtendedError();

    std::unique_ptr<Ui::FormTextDoc> ui;
    CommandRunner m_run;
    const ModelVersion m_version;
};
