#pragma once

#include "CommandFrame.h"
#include "DeviceConfiguration.h"
#include "DeviceDocuments.h"
#include "DeviceEklz.h"
#include "DeviceGraphics.h"
#include "DeviceInformation.h"
#include "DeviceLineDisplay.h"
#include "DevicePayments.h"
#include "DevicePositions.h"
#include "DeviceReports.h"
#include "DeviceShift.h"
#include "DeviceState.h"
#include "DeviceStore.h"
#include "DeviceTextLines.h"
#include "DocumentCompletion.h"
#include "DriverLog.h"
#include "DriverSession.h"
#include "PaperTape.h"
#include "ResultCode.h"
#include "SimulatorSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

// The simulated Tarvik registrar together with its driver: the driver's side (languages, logging,
// connection settings, payment caching, driver options) and the device's side (shift, documents,
// counters, fiscal memory, ЭКЛЗ, settings, printer). Acting operations return a ResultCode; each
// accepted one is one transaction of the device's store. The device is modelled by parts sharing one
// state (see DeviceState); this class gives the driver's operations one place.
class TarvikDevice
{
public:
    // With followRegistry, the simulator's settings are read again from the registry at InitDevice, and
    // the faults and the clock offset whenever the registry file changes, so a user can inject them while
    // working.
    explicit TarvikDevice(const SimulatorSettings &settings, bool followRegistry = false);
    TarvikDevice();
    ~TarvikDevice();
    TarvikDevice(const TarvikDevice &) = delete;
    TarvikDevice &operator=(const TarvikDevice &) = delete;

    // The device clock runs from this source plus the offset set by SetDate/SetTime.
    void setClock(std::function<QDateTime()> clock) { m_state.clock().setSource(std::move(clock)); }
    const SimulatorSettings &settings() const { return m_state.settings(); }
    bool isInitialised() const { return m_state.store().isOpen(); }
    QString dataDirectory() const { return m_state.settings().effectiveDataDirectory(); }
    // The device's memory, for tests and benchmarks that look at how it is kept.
    DeviceStore &store() { return m_state.store(); }

    // Driver: languages, texts, errors.
    int languagesCount() const { return m_driver.languagesCount(); }
    bool language(int index, QString *name, QString *second, int *id, int *isDefault) const
    {
        return m_driver.language(index, name, second, id, isDefault);
    }
    int setLanguage(int id) { return m_driver.setLanguage(id); }
    QString errorComment(int code) const { return m_driver.errorComment(code); }
    int errorCode2() const { return m_driver.errorCode2(); }
    QString errorComment2(int code) const { return m_driver.errorComment2(code); }

    // Driver: connection and logging.
    int setPassword(const QString &password) { return m_driver.setPassword(password); }
    int setStartupOpt(int option, int value) { return m_driver.setStartupOpt(option, value); }
    int setLogOpt(int parameter, int value) { return m_driver.setLogOpt(parameter, value); }
    int setLogFile(int kind, const QString &path) { return m_driver.setLogFile(kind, path); }
    int initDevice() { return m_driver.initDevice(); }
    int deinitDevice() { return m_driver.deinitDevice(); }
    bool isLogging() const { return m_driver.isLogging(); }
    void logCall(const QString &operation, const QString &arguments, const QString &result)
    {
        m_driver.logCall(operation, arguments, result);
    }
    // The device's time for the call just made (with the "Timing" setting on; see CommandFrame).
    void takeDeviceTime(const QString &operation, qsizetype requestBytes, qsizetype answerBytes)
    {
        m_frame.takeDeviceTime(operation, requestBytes, answerBytes);
    }

    // Shift.
    int startSession(const QString &clerk, int registerNumber)
    {
        return m_shift.startSession(clerk, registerNumber);
    }
    int endSession() { return m_shift.endSession(); }
    int setClerk(const QString &clerk) { return m_shift.setClerk(clerk); }

    // Documents.
    int startDocument(int type, int section, const QString &order, const QString &clerk)
    {
        return m_documents.startDocument(type, section, order, clerk);
    }
    int setExtraDocData(int value42, int value81, int value82, const QString &value80)
    {
        return m_documents.setExtraDocData(value42, value81, value82, value80);
    }
    int setExtraDocData2(const QString &value42, const QString &value81, const QString &value82,
                         const QString &value80)
    {
        return m_documents.setExtraDocData2(value42, value81, value82, value80);
    }
    int endDocument() { return m_documents.endDocument(); }
    int cancelDocument() { return m_documents.cancelDocument(); }
    int openDrawer() { return m_documents.openDrawer(); }
    int printDuplicate() { return m_documents.printDuplicate(); }

    // Positions. Quantities in thousandths, money in kopecks; section -1: the document's department.
    int item(qint64 quantity, qint64 price, const QString &name, int tax, int section = -1)
    {
        return m_positions.item(quantity, price, name, tax, section);
    }
    int itemTare(qint64 quantity, qint64 price, const QString &name, int tax, int section = -1)
    {
        return m_positions.itemTare(quantity, price, name, tax, section);
    }
    int returnTare(qint64 price, qint64 quantity) { return m_positions.returnTare(price, quantity); }
    int itemPurchase(qint64 quantity, qint64 price, const QString &name, int section)
    {
        return m_positions.itemPurchase(quantity, price, name, section);
    }
    int voidItem(const QString &quantity, qint64 price, const QString &name, int tax, int section = -1)
    {
        return m_positions.voidItem(quantity, price, name, tax, section);
    }
    int voidItemTare(const QString &quantity, qint64 price, const QString &name, int tax, int section = -1)
    {
        return m_positions.voidItemTare(quantity, price, name, tax, section);
    }
    int voidReturnTare(qint64 price, const QString &quantity)
    {
        return m_positions.voidReturnTare(price, quantity);
    }
    int correctLastItem() { return m_positions.correctLastItem(); }
    int repeatItem() { return m_positions.repeatItem(); }
    int absoluteCorrection(qint64 amount, const QString &text = QString())
    {
        return m_positions.absoluteCorrection(amount, text);
    }
    int absoluteCorrectionText(qint64 amount, const QString &text)
    {
        return m_positions.absoluteCorrectionText(amount, text);
    }
    int percentCorrection(int percent) { return m_positions.percentCorrection(percent); }
    int printResult() { return m_positions.printResult(); }
    int resetError() { return m_documents.resetError(); }

    // Payment.
    int tender2(double amount, int type, const QString &card, const QString &authorisation)
    {
        return m_payments.tender2(amount, type, card, authorisation);
    }
    int resetPayInfo() { return m_payments.resetPayInfo(); }

    // Text.
    int textLine(const QString &text) { return m_text.textLine(text); }
    int addExtraString(const QString &text) { return m_text.addExtraString(text); }
    int addExtraString2(const QString &text, const QString &number)
    {
        return m_text.addExtraString2(text, number);
    }
    int clearExtraStrings() { return m_text.clearExtraStrings(); }
    int clearExtraStrings2() { return m_text.clearExtraStrings2(); }

    // Reports.
    int printReport(int kind) { return m_reports.printReport(kind); }
    int testPrinter(int kind) { return m_reports.testPrinter(kind); }
    int taxChainReport(int chain, int amount) { return m_reports.taxChainReport(chain, amount); }
    int taxChainsReport() { return m_reports.taxChainsReport(); }
    int eklzReportByNum(int code, qint64 first, qint64 second, int third)
    {
        return m_eklz.eklzReportByNum(code, first, second, third);
    }
    int eklzReportByDate(int code, int department, const QDate &from, const QDate &to)
    {
        return m_eklz.eklzReportByDate(code, department, from, to);
    }

    // Configuration.
    int setDeviceOpt(int option, int value) { return m_configuration.setDeviceOpt(option, value); }
    int getDeviceOpt(int option) { return m_configuration.getDeviceOpt(option); }
    int setDriverOpt(int option, int value) { return m_driver.setDriverOpt(option, value); }
    int getDriverOpt(int option) const { return m_driver.getDriverOpt(option); }
    int setPaperType(int type, int printer) { return m_configuration.setPaperType(type, printer); }
    int setDate(const QString &day, const QString &month, int year)
    {
        return m_configuration.setDate(day, month, year);
    }
    int setTime(const QString &hours, const QString &minutes, int seconds)
    {
        return m_configuration.setTime(hours, minutes, seconds);
    }
    int setOrderHeader(int line, const QString &text, int bold)
    {
        return m_configuration.setOrderHeader(line, text, bold);
    }
    int getTaxRate(int n) const { return m_configuration.getTaxRate(n); }
    int setTaxRate(int n, int rate) { return m_configuration.setTaxRate(n, rate); }
    QString getTaxChain(int n) const { return m_configuration.getTaxChain(n); }
    int setTaxChain(int n, const QString &chain) { return m_configuration.setTaxChain(n, chain); }
    int setPaymentMean(int n, const QString &name, int card, int cash, int drawer, int change)
    {
        return m_configuration.setPaymentMean(n, name, card, cash, drawer, change);
    }
    int setPrintDocumentMode(int mode, int side, int copies, int fiscalCopy, int rowsBefore, int rowsBetween)
    {
        return m_configuration.setPrintDocumentMode(mode, side, copies, fiscalCopy, rowsBefore, rowsBetween);
    }
    int setDescriptorText(int n, const QString &text) { return m_configuration.setDescriptorText(n, text); }
    int programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width, int fontSize,
                       int type, int height, const QString &code)
    {
        return m_graphics.programBarCode(textAfter, textBefore, alignment, scaling, width, fontSize, type,
                                         height, code);
    }
    int programBarCodeDirect(const QString &mask) { return m_graphics.programBarCodeDirect(mask); }
    int loadImage(int n, const QString &path) { return m_graphics.loadImage(n, path); }
    int loadImages(const QString &path1, const QString &path2, const QString &path3)
    {
        return m_graphics.loadImages(path1, path2, path3);
    }
    int setImage(int n) { return m_graphics.setImage(n); }
    int deleteImage(int n) { return m_graphics.deleteImage(n); }

    // Customer line display.
    int initLineDisplay() { return m_lineDisplay.initLineDisplay(); }
    int stringToLineDisplay(const QString &text) { return m_lineDisplay.stringToLineDisplay(text); }
    int stringToLineDisplayDirect(const QString &data)
    {
        return m_lineDisplay.stringToLineDisplayDirect(data);
    }

    // Information: values, not result codes; -1 (empty text) for what the model lacks or before
    // InitDevice. They leave the extended error of the last command alone.
    int getDeviceInfo(int n) { return m_information.getDeviceInfo(n); }
    QString getTextDeviceInfo(int n) { return m_information.getTextDeviceInfo(n); }
    double getDoubleDeviceInfo(int n) { return m_information.getDoubleDeviceInfo(n); }
    int getDocInfo(int n) { return m_information.getDocInfo(n); }

    // Model features by version.
    bool hasEklz() const { return m_state.model().hasEklz(); }
    bool hasLineDisplay() const { return m_state.model().hasLineDisplay(); }
    int counterCount() const { return m_state.model().counterCount(); }

private:
    DeviceState m_state;
    CommandFrame m_frame{m_state};
    DriverSession m_driver{m_state, m_frame};
    DeviceConfiguration m_configuration{m_state, m_frame};
    DeviceGraphics m_graphics{m_state, m_frame};
    DocumentCompletion m_completion{m_state, m_frame, m_configuration, m_graphics};
    DevicePayments m_payments{m_state, m_frame, m_configuration, m_completion};
    DevicePositions m_positions{m_state, m_frame, m_configuration};
    DeviceDocuments m_documents{m_state, m_frame, m_configuration, m_graphics, m_payments, m_completion};
    DeviceTextLines m_text{m_state, m_frame};
    DeviceReports m_reports{m_state, m_frame, m_configuration};
    DeviceShift m_shift{m_state, m_frame, m_reports};
    DeviceEklz m_eklz{m_state, m_frame};
    DeviceLineDisplay m_lineDisplay{m_state, m_frame};
    DeviceInformation m_information{m_state, m_frame, m_configuration};
};
