#pragma once

#include "DocumentRecords.h"
#include "RegistryWatch.h"
#include "ResultCode.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The driver's own values, which live with the driver object and not in the device: the language of its
// messages, the speed it talks to the device at, its options and payment cache, the extended error of the
// last command, the last electronic ЭКЛЗ report, what it knows of the drawer and of a document left open
// by an earlier program, and whether the simulator's settings follow the registry. The driver session
// owns them; the command frame gives them to the parts.
class DriverState
{
public:
    ResultCode::Language language() const { return m_language; }
    int speed() const { return m_speed; }
    void setSpeed(int speed) { m_speed = speed; } // the program's choice, or the device's new speed
    int driverOption(int option) const { return m_options.value(option, -1); }

    // Payments the driver keeps until the document ends (start-up option 2).
    bool cachesPayments() const { return m_cachePayments; }
    const std::vector<Payment> &cachedPayments() const { return m_cache; }
    void cachePayment(const Payment &payment) { m_cache.push_back(payment); }
    void setCachedPayments(const std::vector<Payment> &payments) { m_cache = payments; }
    void clearCachedPayments() { m_cache.clear(); }

    // The extended error: why the last command was refused (code 0 and no text when it was not).
    int lastErrorCode() const { return m_errorCode; }
    const QString &lastErrorText() const { return m_errorText; }
    void setLastError(int code, const QString &text)
    {
        m_errorCode = code;
        m_errorText = text;
    }
    void clearLastError()
    {
        m_errorCode = 0;
        m_errorText.clear();
    }

    // The lines of the last electronic ЭКЛЗ report (empty after a printed one).
    const QStringList &eklzReport() const { return m_eklzReport; }
    void setEklzReport(const QStringList &lines) { m_eklzReport = lines; }
    void clearEklzReport() { m_eklzReport.clear(); }

    // The drawer was opened by the last command.
    bool drawerOpened() const { return m_drawerOpened; }
    void setDrawerOpened(bool opened) { m_drawerOpened = opened; }

    // The open document was found open at InitDevice: a program before this one opened it.
    bool documentFromEarlierSession() const { return m_documentFromEarlier; }
    void setDocumentFromEarlierSession(bool earlier) { m_documentFromEarlier = earlier; }
    // The open document is over: neither its cached payments nor its earlier program matter any more.
    void documentEnded()
    {
        m_cache.clear();
        m_documentFromEarlier = false;
    }

    // Following the registry, the simulator's settings are read again from it (see CommandFrame).
    bool followsRegistry() const { return m_followRegistry; }
    void watchRegistry(); // follows it from now on, watching its file (again)
    bool registryChanged() { return m_registryWatch.changed(); }

private:
    friend class DriverSession; // chooses the language, the payment caching and the options

    ResultCode::Language m_language = ResultCode::Russian;
    int m_speed = 1;
    QHash<int, int> m_options{{11, 1}, {13, 0}, {14, 0}, {15, 0}, {16, 0}};
    bool m_cachePayments = false;
    std::vector<Payment> m_cache;
    int m_errorCode = 0;
    QString m_errorText;
    QStringList m_eklzReport;
    bool m_drawerOpened = false;
    bool m_documentFromEarlier = false;
    bool m_followRegistry = false;
    RegistryWatch m_registryWatch;
};
