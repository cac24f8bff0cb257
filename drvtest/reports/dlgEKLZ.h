#pragma once

#include "CommandRunner.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class BoundUpDown;
class DeviceContext;
class QAbstractButton;
class QDateEdit;
class QSpinBox;
namespace Ui {
class dlgEKLZ;
}

// "ЭКЛЗ": the eight reports of the electronic control tape, printed by the registrar or, with
// "В электронном виде" ticked, read back as text into the report field; and whether the ЭКЛЗ is
// nearly full, read once when the window opens.
class dlgEKLZ : public QDialog
{
    Q_OBJECT
public:
    // The date pickers start at `today()`, the computer's date unless given.
    dlgEKLZ(const DeviceContext &context, QWidget *parent = nullptr,
            const std::function<QDate()> &today = &QDate::currentDate);
    ~dlgEKLZ() override;

    // Line numbers of an electronic report are 16-bit: a report longer than this is cut here.
    static constexpr int MaxReportLines = 32767;

private:
    void load();
    // A report by numbers: `first` and `second` are the spin controls it takes, or none (a 16-bit 0).
    // The number fields whose editing has not ended show their spin boxes' values.
    void settleNumbers();
    void bindByNumber(QAbstractButton *button, const QString &progress, qint16 code, const QSpinBox *first,
                      const QSpinBox *second);
    void bindByDate(QAbstractButton *button, const QString &progress, qint16 code, const QDateEdit *start,
                    const QDateEdit *end);
    // Shows the progress, makes the call with the printed or electronic code put first, reads an
    // electronic report back whatever the result, and shows the result.
    void report(const QString &progress, const QString &operation, qint16 code, QVariantList arguments);
    // Appends the report's lines to the report field up to the first empty line; false when the
    // report did not end within MaxReportLines.
    bool readReport();
    // Appends text to the report field and brings its first line into view.
    void appendReport(const QString &text);

    std::unique_ptr<Ui::dlgEKLZ> ui;
    CommandRunner m_run;
    std::vector<BoundUpDown *> m_numbers; // children of their fields
};
