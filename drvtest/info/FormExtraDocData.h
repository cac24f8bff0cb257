#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class DeviceContext;
struct DocumentDataStore;
namespace Ui {
class FormExtraDocData;
}

// "Дополнительно": the texts of descriptors 42, 80, 81 and 82, the document data sent with every
// document opened later (kept in the device context's document data store), the extra text lines
// printed at the start of a receipt, and eight hardware state indicators read when the window opens.
class FormExtraDocData : public QDialog
{
    Q_OBJECT
public:
    FormExtraDocData(DeviceContext &context, QWidget *parent = nullptr);
    ~FormExtraDocData() override;

    // The longest extra line the registrar takes; a longer displayed line is cut.
    static constexpr int ExtraLineLength = 80;

private:
    void load();
    void apply();
    // Writes the descriptor texts that differ from the stored ones; false when the registrar refused one.
    bool applyDescriptors(const QStringList &texts);
    // Stores the document data; below version 4 the numbers must fit 32 bits (checked first).
    void storeDocumentData();
    // Sends a changed extra text; false when the registrar refused a step.
    bool applyExtraText(const QString &text);
    // The extra text box's lines as it shows them, each cut to ExtraLineLength.
    QStringList extraLines() const;

    std::unique_ptr<Ui::FormExtraDocData> ui;
    CommandRunner m_run;
    DocumentDataStore &m_store;
    const ModelVersion m_version;
};
