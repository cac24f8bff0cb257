#pragma once

#include "DeviceStore.h"
#include "DriverLog.h"
#include "PaperTape.h"
#include "ResultCode.h"
#include "SimulatorSettings.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The simulated Tarvik registrar together with its driver: the driver's side (languages, logging,
// connection settings, payment caching, driver options) and the device's side (shift, documents,
// counters, fiscal memory, ЭКЛЗ, settings, printer). Acting operations return a ResultCode; each
// accepted one is one transaction of the device's store.
class TarvikDevice
{
public:
    // With followRegistry, the faults are read again from the registry at InitDevice and whenever the
    // registry file changes, so a user can inject them while working.
    explicit TarvikDevice(const SimulatorSettings &settings, bool followRegistry = false);
    TarvikDevice();
    ~TarvikDevice();
    TarvikDevice(const TarvikDevice &) = delete;
    TarvikDevice &operator=(const TarvikDevice &) = delete;

    // The device clock runs from this source plus the offset set by SetDate/SetTime.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    const SimulatorSettings &settings() const { return m_settings; }
    bool isInitialised() const { return m_store.isOpen(); }
    QString dataDirectory() const { return m_settings.effectiveDataDirectory(); }

    // Driver: languages, texts, errors.
    int languagesCount() const { return 2; }
    bool language(int index, QString *name, QString *second, int *id, int *isDefault) const;
    int setLanguage(int id);
    QString errorComment(int code) const;
    int errorCode2() const { return m_extCode; }
    QString errorComment2(int code) const;

    // Driver: connection and logging.
    int setPassword(const QString &password);
    int setStartupOpt(int option, int value);
    int setLogOpt(int parameter, int value);
    int setLogFile(int kind, const QString &path);
    int initDevice();
    int deinitDevice();
    void logCall(const QString &operation, const QString &arguments, const QString &result);

    // Shift.
    int startSession(const QString &clerk, int registerNumber);
    int endSession();
    int setClerk(const QString &clerk);

    // Documents.
    int startDocument(int type, int section, const QString &order, const QString &clerk);
    int setExtraDocData(int value42, int value81, int value82, const QString &value80);
    int setExtraDocData2(const QString &value42, const QString &value81, const QString &value82,
                         const QString &value80);
    int endDocument();
    int cancelDocument();
    int openDrawer();
    int printDuplicate();

    // Positions. Quantities in thousandths, money in kopecks; section -1: the document's department.
    int item(qint64 quantity, qint64 price, const QString &name, int tax, int section = -1);
    int itemTare(qint64 quantity, qint64 price, const QString &name, int tax, int section = -1);
    int returnTare(qint64 price, qint64 quantity);
    int itemPurchase(qint64 quantity, qint64 price, const QString &name, int section);
    int voidItem(const QString &quantity, qint64 price, const QString &name, int tax, int section = -1);
    int voidItemTare(const QString &quantity, qint64 price, const QString &name, int tax, int section = -1);
    int voidReturnTare(qint64 price, const QString &quantity);
    int correctLastItem();
    int repeatItem();
    int absoluteCorrection(qint64 amount, const QString &text = QString());
    int absoluteCorrectionText(qint64 amount, const QString &text);
    int percentCorrection(int percent);
    int printResult();
    int resetError();

    // Payment.
    int tender2(double amount, int type, const QString &card, const QString &authorisation);
    int resetPayInfo();

    // Text.
    int textLine(const QString &text);
    int addExtraString(const QString &text);
    int addExtraString2(const QString &text, const QString &number);
    int clearExtraStrings();
    int clearExtraStrings2();

    // Reports.
    int printReport(int kind);
    int testPrinter(int kind);
    int taxChainReport(int chain, int amount);
    int taxChainsReport();
    int eklzReportByNum(int code, qint64 first, qint64 second, int third);
    int eklzReportByDate(int code, int department, const QDate &from, const QDate &to);

    // Configuration.
    int setDeviceOpt(int option, int value);
    int getDeviceOpt(int option);
    int setDriverOpt(int option, int value);
    int getDriverOpt(int option) const;
    int setPaperType(int type, int printer);
    int setDate(const QString &day, const QString &month, int year);
    int setTime(const QString &hours, const QString &minutes, int seconds);
    int setOrderHeader(int line, const QString &text, int bold);
    int getTaxRate(int n) const;
    int setTaxRate(int n, int rate);
    QString getTaxChain(int n) const;
    int setTaxChain(int n, const QString &chain);
    int setPaymentMean(int n, const QString &name, int card, int cash, int drawer, int change);
    int setPrintDocumentMode(int mode, int side, int copies, int fiscalCopy, int rowsBefore, int rowsBetween);
    int setDescriptorText(int n, const QString &text);
    int programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width, int fontSize,
                       int type, int height, const QString &code);
    int programBarCodeDirect(const QString &mask);
    int loadImage(int n, const QString &path);
    int loadImages(const QString &path1, const QString &path2, const QString &path3);
    int setImage(int n);
    int deleteImage(int n);

    // Customer line display.
    int initLineDisplay();
    int stringToLineDisplay(const QString &text);
    int stringToLineDisplayDirect(const QString &data);

    // Information: values, not result codes; -1 (empty text) for what the model lacks or before
    // InitDevice. They leave the extended error of the last command alone.
    int getDeviceInfo(int n);
    QString getTextDeviceInfo(int n);
    double getDoubleDeviceInfo(int n);
    int getDocInfo(int n);

    // Model features by version.
    bool hasEklz() const;
    bool hasLineDisplay() const;
    int counterCount() const;

private:
    using Line = DocumentLine;

    // Command frame.
    int command(const char *name, const std::function<int()> &body, bool needsDevice = true);
    int fail(int code, const QString &detail = QString());
    QString tr(const char16_t *ru, const char16_t *en) const;
    void reloadFaults();
    int printerFault();

    // State.
    qint64 num(const QString &key, qint64 fallback = 0) const;
    QString text(const QString &key, const QString &fallback = QString()) const;
    void setNum(const QString &key, qint64 value);
    void setText(const QString &key, const QString &value);
    void remember(const QString &key);
    qint64 &remainingFor(const QString &key); // remembers the old value for a refused command
    void loadState();
    void addCounter(int k, qint64 value);
    QDateTime now() const;
    QString nowText() const;

    // Document helpers.
    bool docOpen() const { return num(QStringLiteral("doc.open")) != 0; }
    int checkLoadedImage(int n);
    int checkDisplayWritable(qsizetype size);
    int docType() const { return static_cast<int>(num(QStringLiteral("doc.type"))); }
    static bool isFiscalKind(int type);
    static bool hasPositions(int type);
    static int moneyDirection(int type); // +1 money in, -1 money out
    static QString docTitle(int type);
    int checkPositionAllowed(std::initializer_list<int> kinds);
    int addPosition(int op, qint64 quantity, qint64 price, const QString &name, int tax, int section);
    int addVoid(int op, const QString &quantityText, qint64 price, const QString &name, int tax, int section);
    int addCorrection(qint64 amount, const QString &text, int percent);
    int applyLine(const Line &line, bool persist);
    QString lineKey(int op, const QString &name, qint64 price, int tax, int section) const;
    qint64 positionAmount(qint64 quantity, qint64 price) const;
    qint64 roundDiv(qint64 numerator, qint64 denominator) const;
    int registerPayment(const Payment &p, bool fromCache);
    int finishDocument(bool automatic);
    void clearDocument();
    void printDocLine(const QString &line);
    void printDocLines(const QStringList &lines);
    qint64 drawerCash() const;
    bool businessDayOverdue() const;
    void openBusinessDayIfNeeded();
    int doZReport();
    QStringList shiftReportLines(bool zReport);
    QStringList headerLines();
    QStringList barCodeMark(bool start);
    QStringList imageMark(int n, const QString &title);
    void journal(int docType, qint64 total, const QStringList &text);
    bool parseWhole(const QString &text, qint64 *value) const;
    std::array<qint64, 4> taxesOf(qint64 amount, int group, qint64 *added) const;
    QString paymentName(int type) const;
    static int optionDefault(int option);
    int optionSupported(int option) const;
    static QString descriptorDefault(int n);
    int eklzReport(int code, const QStringList &lines);
    QStringList eklzShiftTotals(const ZReportRecord &record, bool full);

    SimulatorSettings m_settings;
    QString m_registryStamp;
    bool m_followRegistry = false;
    DeviceStore m_store;
    PaperTape m_tape;
    DriverLog m_log;
    std::function<QDateTime()> m_clock;

    // Driver side.
    ResultCode::Language m_language = ResultCode::Russian;
    QString m_password;
    int m_port = 1;
    int m_speed = 1;
    bool m_cachePayments = false;
    QHash<int, int> m_driverOptions;
    std::vector<Payment> m_cache;
    int m_extCode = 0;
    QString m_extText;
    QStringList m_reportLines;
    bool m_drawerOpen = false;

    // Device side, mirrored from the store.
    QHash<QString, QString> m_values;
    QHash<QString, std::optional<QString>> m_undo;
    QSet<QString> m_dirty;
    std::vector<Line> m_lines;
    std::vector<Payment> m_payments;
    QHash<QString, qint64> m_remaining; // position key -> quantity still registered
    QHash<QString, std::optional<qint64>> m_remainingUndo;
    bool m_inCommand = false;
    bool m_markDocError = false;
    bool m_docFromEarlierSession = false; // the open document was found open at InitDevice
};
