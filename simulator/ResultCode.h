#pragma once

#include <QString>

// Result codes of the simulated registrar and their texts in the two message languages.
class ResultCode
{
public:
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

    // Languages offered by the driver: identifiers are Windows language identifiers.
    enum Language { Russian = 1049, English = 1033 };

    static QString text(int code, Language language);
    static bool isKnown(int code);
    static int lastCode() { return PurchaseModeOff; }
};
