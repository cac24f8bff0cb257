#pragma once

#include "CommandRunner.h"
#include "ModelVersion.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class DeviceContext;
class PageTabs;
class QAbstractButton;
class QButtonGroup;
class QLabel;
struct OptionRow;
namespace Ui {
class FormOptions;
}

// "Настройки": the registrar's options and the driver's code page on eight pages, written back by
// "Применить" where they changed; the pages also carry the one-shot commands for the receipt header,
// the date and time, bar codes and stored images.
class FormOptions : public QDialog
{
    Q_OBJECT
public:
    FormOptions(DeviceContext &context, QWidget *parent = nullptr);
    ~FormOptions() override;

private:
    // The image file field's limit for typed text (a chosen path may be longer).
    int m_imageFileTypingLimit = 0;

    // What the window keeps for each option control: the value loaded from the registrar (replaced by
    // the value written), and what the control showed for it.
    struct Loaded
    {
        qint16 value = 0;
        int shown = 0;
    };

    void buildGroups();
    void bindCommands();
    void load();
    void loadOptions(Driver &driver);
    void loadHeader(Driver &driver);
    void loadClock(Driver &driver);
    void enableByShiftAndVersion(bool shiftOpen);
    void apply();
    void edited();

    // Option controls.
    QButtonGroup *group(const QString &name) const;
    QAbstractButton *box(const OptionRow &row) const;
    // The state the control shows: 0/1 for a box, the chosen button (-1: none), the up-down's value.
    int shownState(const OptionRow &row) const;
    void showValue(const OptionRow &row, qint16 value);
    // The value Apply writes for the control; nothing when its text is not a number.
    std::optional<qint16> fieldValue(const OptionRow &row) const;
    // Disables the row's controls, telling why.
    void disableRow(const OptionRow &row, const QString &reason);
    // "Не поддерживается моделью …" for the model of that version.
    QString modelLacks(const ModelVersion &version) const;
    // The reasons for the shown page's disabled controls, under the pages.
    void showDisabledNote();
    int write(const OptionRow &row, qint16 value);
    // The value's name as the window shows it (a box's caption, a group's frame, a field's label).
    QString rowCaption(const OptionRow &row) const;

    // The one-shot commands of the pages.
    void setHeader();
    void setDate();
    void setTime();
    void programBarCode();
    void browseImageFile();
    qint16 imageNumber() const; // the number the image commands send
    void loadImages();
    void setPicturePrinting();

    std::unique_ptr<Ui::FormOptions> ui;
    CommandRunner m_run;
    const ModelVersion &m_version; // the main window's m_MajorVersion and m_MinorVersion
    ModelVersion m_own;            // the major version as this window reads it when it loads
    std::vector<Loaded> m_loaded;  // one per row of the option table
    PageTabs *m_tabs = nullptr;
    QLabel *m_disabledNote = nullptr;
    bool m_loading = false;
};
