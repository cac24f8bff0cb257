#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class Driver;
class MainForm;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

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
    std::shared_ptr<Driver> GetTarvik() const { return m_tarvik; }

    // True when payment caching was switched on by the last initialisation that reached that step.
    bool m_bCashPay = false;

    // Ends the program at once with the exit code; tests replace it.
    std::function<void(int exitCode)> quitProgram;

    QPushButton *InitCommand = nullptr;
    QLineEdit *TxtComPort = nullptr;
    QLineEdit *TxtPasswrd = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QCheckBox *CheckCash = nullptr;
    QComboBox *cbLanguages = nullptr;
    QCheckBox *CheckEnableLog = nullptr;
    QLineEdit *TxtHLLog = nullptr;
    QPushButton *CmdHLLog = nullptr;
    QLineEdit *TxtLLLog = nullptr;
    QPushButton *CmdLLLog = nullptr;
    QLineEdit *StatusText = nullptr;
    QLineEdit *ExtendedErrorText = nullptr;

signals:
    // The main window was created and shown after a successful initialisation (the start window closes
    // right after).
    void mainWindowShown(MainForm *mainForm);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onInitCommand();
    void onCmdHLLog();
    void onCmdLLLog();

private:
    void load();
    void fillLanguages();
    void initialise();
    void browseLog(QLineEdit *target, const QString &title);
    void setStatus(const QString &text);
    void closeShiftAndStop();
    void showMainWindow();

    DriverFactory m_factory;
    std::shared_ptr<Driver> m_tarvik;
    bool m_loaded = false;
};
