#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class DeviceContext;
class Driver;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

// "Продажи": the window of an open sale receipt. Registers and voids positions, applies corrections,
// prints the subtotal and text lines, takes payments and ends or cancels the receipt. Shows the
// document's counters, refreshed from the registrar after the commands that change them.
class FormSale : public QDialog
{
    Q_OBJECT
public:
    // `section` is the department the receipt was opened with (the main window's m_nSection).
    FormSale(DeviceContext &context, qint16 section, QWidget *parent = nullptr);

    // The department the receipt was opened with.
    const qint16 m_nSection;
    // The registrar's major version, read when the window loads.
    qint32 majorVersion() const { return m_MajorVersion; }

    // Position group
    QGroupBox *fraPosition;
    QPushButton *CmdItem;
    QPushButton *CmdVoidItem;
    QButtonGroup *OptionPosType;
    QRadioButton *OptionPosType_0;
    QRadioButton *OptionPosType_1;
    QRadioButton *OptionPosType_2;
    QLineEdit *TxtQuantity;
    QLineEdit *TxtAmount;
    QLineEdit *TxtText;
    QLineEdit *TxtTaxGroup;
    QLineEdit *TxtSection;

    // Correction group
    QGroupBox *fraCorrection;
    QPushButton *CmdItemChange;
    QLineEdit *TxtAbsCh;
    QPushButton *CmdProcChange;
    QLineEdit *TxtChProc;
    QPushButton *CmdAbsoluteChangeText;
    QLineEdit *TxtAbsChText;
    QLineEdit *TxtAbsoluteChangeText;

    // Text-line group
    QGroupBox *fraTextLine;
    QLineEdit *TxtNumTextLine;
    QLineEdit *TxtTextLine;
    QPushButton *cmdText;

    // Payment group
    QGroupBox *fraTender;
    QPushButton *CmdTender;
    QLineEdit *TxtTenderAmount;
    QComboBox *ComboTenderID;
    QLineEdit *TxtTenderCardNum;
    QLineEdit *TxtTenderAuthCode;

    // Side buttons
    QPushButton *CmdRepeat;
    QPushButton *CmdCorrection;
    QPushButton *CmdTenderReset;
    QPushButton *CmdExtraInfo;
    QPushButton *CmdResetError;
    QPushButton *CmdStatus;

    // Current document
    QGroupBox *fraDocument;
    QLineEdit *TxtUnicalItems;
    QLineEdit *TxtAllItems;
    QLineEdit *TxtAllAmount;
    QLineEdit *TxtTenders;
    QLineEdit *TxtAllTenderAmount;
    QLineEdit *TxtFreeDocItems;
    QLineEdit *TxtFreeDocMemory;

    // Bottom
    QPushButton *CmdItog;
    QPushButton *CmdCancel;
    QPushButton *CmdCloseDoc;
    QCheckBox *CheckAutoCloseReceipt;
    QLineEdit *StatusText;

    // Menu
    QMenuBar *menuBar;
    QMenu *mnCommands;
    QAction *mnClearExtraStrings;

protected:
    void showEvent(QShowEvent *event) override;
    // Escape does not close the window: the receipt would stay open in the registrar with no window.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildWindow();
    void load();
    void RefreshDocInfo();

    void addOrVoidPosition(bool isVoid);
    void absoluteCorrection();
    void percentCorrection();
    void absoluteCorrectionText();
    void correctLastItem();
    void repeatItem();
    void printSubtotal();
    void resetError();
    void textLine();
    void clearExtraStrings();
    void tender();
    void resetPayInfo();
    void endDocument();
    void cancelDocument();
    void showStatusWindow();
    void showStatisticsWindow();
    void autoCloseChanged(bool checked);

    // Runs a command, showing a driver failure in the status line instead of letting it escape.
    void guarded(const std::function<void()> &command);
    void setStatus(const QString &text);
    void showResult(int code);
    // One call between a progress text and the result line; refreshes the document block if asked.
    void simpleCommand(const QString &progress, const QString &operation, bool refresh);
    // The registrar's word on whether the receipt is still open (device information 102).
    bool documentStillOpen();
    void closeWindow();

    std::shared_ptr<Driver> m_driver;
    qint32 m_MajorVersion = 0;
    bool m_loaded = false;
};
