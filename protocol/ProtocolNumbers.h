#pragma once

#include <QtGlobal>

// The registrar's numbers by name, shared by drvtest, the simulated registrar and their tests: the
// information calls' numbers, the options' numbers and the result codes.

// GetDeviceInfo (and GetTextDeviceInfo where noted).
namespace DeviceInfo {
constexpr qint16 PaperNearEnd = 1; // status flags 1..14 start here
constexpr qint16 LastStatusFlag = 14;
constexpr qint16 SessionOpen = 4;
constexpr qint16 DocumentError =
    13; // 1: the open document was caught by a failure ("Ошибка в фискальной операции")
constexpr qint16 SalesTotal = 23; // GetTextDeviceInfo: current sales total
constexpr qint16 FiscalDocuments = 24;
constexpr qint16 NonFiscalDocuments = 25;
constexpr qint16 AllDocuments = 26;
constexpr qint16 Sessions = 27;
constexpr qint16 BusinessDayOpen = 42;
constexpr qint16 SlipPaperEnd = 43;
constexpr qint16 ThermalPaperEnd = 44;
constexpr qint16 PaperType = 45;
constexpr qint16 DocumentOpen = 102; // 0: no document open in the registrar
constexpr qint16 MajorVersion = 201;
constexpr qint16 MinorVersion = 202;
constexpr qint16 EklzNearFull = 40; // 1: the ЭКЛЗ is nearly full
constexpr qint16 EklzFull = 41;
constexpr qint16 PaperEnd = 10;
constexpr qint16 FiscalMemoryNearFull = 3;
constexpr qint16 FiscalMemoryFull = 11;
constexpr qint16 BusinessDayOverdue = 14; // 1: the business day has lasted longer than it may
constexpr qint16 PrintDocumentMode = 103; // the slip printing mode, packed in decimal digits
} // namespace DeviceInfo

// GetDocInfo: the open document.
namespace DocInfo {
constexpr qint16 Number = 1;
constexpr qint16 AllItems = 2; // positions counted with their quantities
constexpr qint16 UniqueItems = 3;
constexpr qint16 Amount = 4;
constexpr qint16 Tenders = 5;
constexpr qint16 TenderAmount = 6;
constexpr qint16 Remaining = 7; // still to pay
constexpr qint16 Change = 8;
constexpr qint16 FreeItems = 9;
constexpr qint16 SalesTotal = 10;
constexpr qint16 TendersTotal = 11;
constexpr qint16 Records = 12;
constexpr qint16 TenderRecords = 13;
constexpr qint16 DocumentType = 14;
constexpr qint16 FreeMemory = 15;
} // namespace DocInfo

// GetDoubleDeviceInfo: the counters of the open shift and the totals, counter k at base + k.
namespace CounterInfo {
constexpr qint16 SessionBase = 300;
constexpr qint16 TotalBase = 400;
} // namespace CounterInfo

// GetDeviceOpt / SetDeviceOpt, GetDriverOpt / SetDriverOpt.
namespace DeviceOption {
constexpr qint16 BaudRate = 101;
constexpr qint16 PurchaseMode = 46;
constexpr qint16 LineDisplayProtocol = 40; // 0: Birch, otherwise Epson
constexpr qint16 LineDisplayLocked = 41;   // 1: the customer display is locked
} // namespace DeviceOption
namespace DriverOption {
constexpr qint16 DoubleWidth = 13; // print style of text documents without a number
constexpr qint16 DoubleHeight = 14;
constexpr qint16 Underline = 15;
constexpr qint16 AutoCloseReceipt = 16;
} // namespace DriverOption

// SetStartupOpt: the connection settings the start window gives before InitDevice.
namespace StartupOption {
constexpr qint32 ComPort = 1;
constexpr qint32 PaymentCaching = 2; // value 1: on
constexpr qint32 BaudRate = 101;     // value: the speed's position in the list
} // namespace StartupOption

// SetLogFile: which of the driver's log files.
namespace LogFile {
constexpr qint32 LowLevel = 1;
constexpr qint32 HighLevel = 2;
} // namespace LogFile

// PrintReport: the kinds of report.
namespace ReportKind {
constexpr qint16 X1 = 1;           // the shift's figures
constexpr qint16 X2 = 2;           // the shift's sales by department
constexpr qint16 Z1 = 3;           // the shift's figures into the fiscal memory, the shift closed
constexpr qint16 Programming = 11; // the registrar's settings
} // namespace ReportKind

// TestPrinter: the kinds of test.
namespace PrinterTest {
constexpr qint16 Receipt = 1; // a trial receipt
constexpr qint16 Print = 2;   // every character the printer has
constexpr qint16 Printer = 3; // the printer itself (no open shift needed)
} // namespace PrinterTest

// GetTextDeviceInfo: the registrar's identification texts, its text descriptors and its messages.
namespace TextInfo {
constexpr qint16 SerialNumber = 20; // 20..24: serial, taxpayer and registration numbers, sales total, version
constexpr qint16 Version = 24;
constexpr qint16 LastKpk = 25; // 25..28 (version 4 and later): last КПК, ЭКЛЗ number, its last document's
constexpr qint16 EklzLastTime = 28;     // date and time
constexpr qint32 DescriptorBase = 1000; // text descriptor n at DescriptorBase + n
constexpr qint32 MessageBase = 1200;    // message n at MessageBase + n
} // namespace TextInfo

// GetDeviceInfo: the hardware states 32..39 (printers ready and in order, drawer, battery, hardware
// error, paper near end).
namespace DeviceInfo {
constexpr qint16 FirstHardwareState = 32;
constexpr qint16 HardwareStateCount = 8;
} // namespace DeviceInfo

// The settings window: the registrar's clock, its receipt header and the options it handles by name.
namespace DeviceInfo {
constexpr qint16 Time = 30;           // HHMMSS as a number
constexpr qint16 Date = 31;           // DDMMYY as a number
constexpr qint16 HeaderBoldBase = 90; // header line n (1..8) is bold when information 90 + n is 1
} // namespace DeviceInfo
namespace TextInfo {
constexpr qint16 HeaderBase = 30; // GetTextDeviceInfo 30 + n: header line n (1..8)
} // namespace TextInfo
namespace DeviceOption {
constexpr qint16 ClockOn = 47;
constexpr qint16 ClockCorrection = 48;
constexpr qint16 PrintPicture1 = 49; // 49..51: print stored picture 1..3
} // namespace DeviceOption
namespace DriverOption {
constexpr qint16 CodePage = 11;
} // namespace DriverOption
// The taxes window: the device option that switches tax chains on.
namespace DeviceOption {
constexpr qint16 UseTaxChains = 7; // 1: a position's tax group names a tax chain
} // namespace DeviceOption

// The payment means 1..8: GetTextDeviceInfo n is the name of mean n, GetDeviceInfo base + n its flags.
namespace PaymentMeanInfo {
constexpr qint16 NameBase = 0;
constexpr qint16 CardBase = 50;
constexpr qint16 CashBase = 60;
constexpr qint16 DrawerBase = 70;
constexpr qint16 ChangeBase = 80;
} // namespace PaymentMeanInfo

// The result of every operation: 0 when it succeeded, otherwise what stopped it (GetErrorComment gives
// its text).
struct ResultCodes
{
    enum Code {
        Ok = 0,
        NotInitialised = 1,
        PortUnavailable = 2,
        NoLinkAtSpeed = 3,
        WrongPassword = 4,
        DeviceBusy = 5,
        NoLink = 6,
        BadParameter = 7,
        NotSupported = 8,
        SessionClosed = 9,
        SessionOpen = 10,
        NoDocument = 11,
        DocumentOpen = 12,
        NotInThisDocument = 13,
        NotFullyPaid = 14,
        NoChangeForMean = 15,
        NoCashInDrawer = 16,
        NoClerk = 17,
        Overflow = 18,
        NothingToCorrect = 19,
        SessionTooLong = 20,
        PaperEnd = 21,
        PrinterError = 22,
        EklzNoData = 23,
        ZeroTotal = 24,
        FileNotFound = 25,
        BadImage = 26,
        NotFound = 27,
        PaymentStarted = 28,
        StorageError = 29,
        BadDateTime = 30,
        Overpaid = 31,
        InjectedFault = 32,
        LogFileError = 33,
        OnlyBetweenSessions = 34,
        DocumentFull = 35,
        EklzFull = 36,
        DisplayLocked = 37,
        DocumentInError = 38,
        UnknownLanguage = 39,
        FiscalMemoryFull = 40,
        DrawerLocked = 41,
        PurchaseModeOff = 42,
    };
};
