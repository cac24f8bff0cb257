#pragma once

#include "CommandRunner.h"
#include "DeviceContext.h"

#include <QMainWindow>
#include <memory>

class Driver;
class QDialog;
class QRadioButton;
namespace Ui {
class MainForm;
}

// The main window: document counters, shift commands, opening documents and the buttons of every other
// window. Owns the device context the other windows receive. Closing it by any means releases the device
// (DeinitDevice, once).
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    // `cashPay`: payment caching as switched on by the start window's initialisation (the start window
    // is gone by the time the document windows read it).
    MainForm(std::shared_ptr<Driver> driver, bool cashPay, QWidget *parent = nullptr);
    ~MainForm() override;

    // The driver of the program, the same object every time.
    std::shared_ptr<Driver> GetTarvik() const { return m_context.GetTarvik(); }

    // What the windows opened from here receive: the driver, the registrar's version read at load, the
    // cash-payment flag and the document data store (written by the extra document data window, sent
    // to the registrar when a document is opened).
    DeviceContext &context() { return m_context; }

    qint16 m_nSection = 0; // department of the last document opened
    bool bSessionOpen = false;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildDocumentKinds();
    QRadioButton *documentKind(int kind) const;
    void bindCommands();
    void load();
    void refreshCounters();
    void openSession();
    void closeSession();
    void openDrawer();
    void readExtendedError();
    void setBaudRate();
    void openDocument();
    void sendExtraDocData();
    // Opens the window in which the document of this kind (1..9), open in the registrar, is filled in
    // and closed; afterwards says whether a document is still open. `resumed`: the document was opened
    // before (its payments may have been made).
    void openDocumentWindow(int kind, bool resumed = false);
    // Asks the registrar whether a document is open and of which kind, and shows or hides the notice
    // with the way out of it (resume it in its window, or cancel it).
    void checkOpenDocument();
    void showOpenDocumentNotice(bool show);
    void resumeOpenDocument();
    void cancelOpenDocument();
    void deinitDevice();

    std::unique_ptr<Ui::MainForm> ui;
    DeviceContext m_context;
    CommandRunner m_run;
    bool m_deinitDone = false;
    int m_openDocumentKind = 0; // the kind of the document found open in the registrar, 0 when none
    // The window's height before the open-document notice grew it and right after; it shrinks back when
    // the notice goes, unless the user resized it meanwhile.
    int m_heightWithoutNotice = 0;
    int m_heightWithNotice = 0;
};
