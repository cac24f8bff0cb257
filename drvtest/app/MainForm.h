#pragma once

#include <QMainWindow>
#include <memory>

class Driver;
class QAction;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The main window: document counters, shift commands, opening documents and the buttons of every other
// window. Holds the values the other windows read. Closing it by any means releases the device
// (DeinitDevice, once).
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    MainForm(std::shared_ptr<Driver> driver, bool cashPay, QWidget *parent = nullptr);
    ~MainForm() override;

    // The driver of the program, the same object every time.
    std::shared_ptr<Driver> GetTarvik() const { return m_tarvik; }

    // Payment caching as switched on by the start window's initialisation (the start window is gone by
    // the time the document windows read it).
    bool m_bCashPay = false;

    qint16 m_nSection = 0; // department of the last document opened
    bool bSessionOpen = false;
    qint32 m_MajorVersion = 0;
    qint32 m_MinorVersion = 0;

    // Document data store, written by the extra document data window; the data values go to the
    // registrar when a document is opened.
    QString m_sDesc42;
    QString m_sDesc80;
    QString m_sDesc81;
    QString m_sDesc82;
    qint32 m_lValDesc42 = 0;
    QString m_sValDesc80;
    qint32 m_lValDesc81 = 0;
    qint32 m_lValDesc82 = 0;
    QString m_sValDesc42;
    QString m_sValDesc81;
    QString m_sValDesc82;
    QString m_sExtraStrings;

    // Top row.
    QPushButton *cmdInfo = nullptr;
    QPushButton *CmdStatus = nullptr;

    // Shift group.
    QGroupBox *FrameSession = nullptr;
    QPushButton *CmdOpenSession = nullptr;
    QPushButton *CmdCloseSession = nullptr;
    QLineEdit *TxtSessClerkID = nullptr;
    QLineEdit *TxtSessPosIS = nullptr;

    // Document group; Option1 ids are the document type codes 1..9.
    QGroupBox *FrameDocument = nullptr;
    QPushButton *CmdOpenDoc = nullptr;
    QButtonGroup *Option1 = nullptr;
    QRadioButton *Option1Button[10] = {}; // [1]..[9], objectNames Option1_1..Option1_9
    QLineEdit *TXTCustomerID = nullptr;
    QLineEdit *TxtClerkID = nullptr;
    QLineEdit *TxtSection = nullptr;
    QPushButton *CmdPrintDuplicate = nullptr;

    // Counters group.
    QGroupBox *FrameCounters = nullptr;
    QLineEdit *TxtItogSale = nullptr;
    QLineEdit *TxtAllDocs = nullptr;
    QLineEdit *TxtFscDocs = nullptr;
    QLineEdit *TxtNFiscDocs = nullptr;
    QLineEdit *TxtSessionsCount = nullptr;
    QPushButton *CmdDeviceData = nullptr;

    // Command buttons.
    QPushButton *CmdPrintDocumentCopyMode = nullptr;
    QPushButton *CmdOpenDrawer = nullptr;
    QPushButton *CmdSettings = nullptr;
    QPushButton *CmdExtraDocData = nullptr;
    QPushButton *CmdPaymentMeans = nullptr;
    QPushButton *CmdReports = nullptr;
    QPushButton *CmdTaxes = nullptr;
    QPushButton *CmdEKLZ = nullptr;
    QPushButton *CmdLineDisplay = nullptr;

    // Bottom rows.
    QLineEdit *StatusText = nullptr;
    QPushButton *CmdExtraInfo = nullptr;
    QPushButton *CmdClose = nullptr;
    QLineEdit *ExtendedErrorText = nullptr;
    QLineEdit *ExtendedErrorCodeText = nullptr;
    QPushButton *CmdGetExtendedError = nullptr;

    // Menu "Команды".
    QAction *mnBaudRate = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onCmdDeviceData();
    void onCmdOpenSession();
    void onCmdCloseSession();
    void onCmdOpenDrawer();
    void onCmdPrintDuplicate();
    void onCmdGetExtendedError();
    void onMnBaudRate();
    void onCmdOpenDoc();

    // Buttons that open other windows.
    void onCmdInfo();
    void onCmdStatus();
    void onCmdExtraInfo();
    void onCmdExtraDocData();
    void onCmdSettings();
    void onCmdTaxes();
    void onCmdPaymentMeans();
    void onCmdReports();
    void onCmdEKLZ();
    void onCmdLineDisplay();
    void onCmdPrintDocumentCopyMode();

private:
    void buildWindow();
    void load();
    void refreshCounters();
    void openDocument();
    // Opens the window in which the document of this kind (1..9), just opened in the registrar, is
    // filled in and closed.
    void openDocumentWindow(int kind);
    void deinitDevice();
    void setStatus(const QString &text);
    void showResult(int code);
    void showFailure(const QString &description);

    QStackedWidget *m_eklzOrLineDisplay = nullptr; // CmdEKLZ and CmdLineDisplay in one place
    std::shared_ptr<Driver> m_tarvik;
    bool m_loaded = false;
    bool m_deinitDone = false;
};
