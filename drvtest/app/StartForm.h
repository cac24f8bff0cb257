#pragma once

#include "CommandRunner.h"

#include <QWidget>
#include <functional>
#include <memory>

class Driver;
class MainForm;
class QLineEdit;
namespace Ui {
class StartForm;
}

// The start window: creates the one driver of the program, takes the connection settings and
// initialises the device. On success it shows the main window and deletes itself, so it must be created
// with `new` (it sets Qt::WA_DeleteOnClose).
class StartForm : public QWidget
{
    Q_OBJECT
    Q_MOC_INCLUDE("MainForm.h")
public:
    // Creates the driver; throws DriverError with the reason when it cannot.
    using DriverFactory = std::function<std::shared_ptr<Driver>()>;

    explicit StartForm(DriverFactory factory, QWidget *parent = nullptr);
    ~StartForm() override;

    // The driver of the program (null when it could not be created).
    std::shared_ptr<Driver> GetTarvik() const { return m_run.GetTarvik(); }

    // True when payment caching was switched on by the last initialisation that reached that step.
    bool m_bCashPay = false;

    // Ends the program at once with the exit code; tests replace it.
    std::function<void(int exitCode)> quitProgram;

signals:
    // The main window was created and shown after a successful initialisation (the start window closes
    // right after).
    void mainWindowShown(MainForm *mainForm);
    // The first-show loading has run: the driver created (or its failure shown) and the languages read.
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void fillLanguages();
    void initialise();
    void browseLog(QLineEdit *target, const QString &title);
    void closeShiftAndStop();
    void showMainWindow();

    std::unique_ptr<Ui::StartForm> ui;
    CommandRunner m_run;
    DriverFactory m_factory;
};
