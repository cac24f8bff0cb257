#pragma once

#include "ApiAnswer.h"
#include "CallBatch.h"
#include "Receipt.h"
#include "ReceiptRunner.h"
#include "TokenFile.h"

#include <QDeadlineTimer>
#include <functional>
#include <optional>

class Driver;

// The server's side of the registrar: the device initialised as the start window initialises it and kept,
// which client's open document holds it (a lease), and what each request of the API does with the driver.
// Every member runs inside a job of the DeviceWorker, which holds the driver for it, so one request's calls
// are never mixed with another's.
class RegistrarSession
{
public:
    using Client = TokenFile::Client;

    struct Settings
    {
        QString password;
        int leaseSeconds = 30;
        bool allowFiles = false;
    };

    explicit RegistrarSession(Settings settings) : m_settings(std::move(settings)) {}

    // SetPassword, the port and speed, InitDevice. True when the device can work (also after result 20,
    // a shift that lasted too long: it can still be closed).
    bool initialise(Driver &driver);
    bool isInitialised() const { return m_initialised; }
    // Runs after every initialisation that succeeds (what an earlier run left unfinished is looked into).
    void setOnInitialised(std::function<void(Driver &)> f) { m_onInitialised = std::move(f); }
    // The result of the last initialisation and its text.
    QJsonObject initialisation() const;
    // DeinitDevice, when the server stops.
    void release(Driver &driver);

    ApiAnswer calls(Driver &driver, const CallBatch &batch, const Client &client);
    ApiAnswer receipt(Driver &driver, const Receipt &receipt, const Client &client,
                      const ReceiptRunner::Hooks &hooks = {});
    // The X report (PrintReport 1) or the Z report (PrintReport 3), after SetClerk as the reports window.
    ApiAnswer report(Driver &driver, bool z, const QString &clerk, const Client &client);
    // Ends whatever is stuck: the error reset (an interrupted document is cancelled by it), an open
    // document cancelled; the lease ended.
    ApiAnswer reset(Driver &driver, const Client &client);
    ApiAnswer status(Driver &driver, const Client &client);

    // Whether a document is open in the registrar.
    static bool documentOpen(Driver &driver);
    // Cancels the open document (the error reset when cancelling is refused); true when none is left open.
    static bool cancelDocument(Driver &driver);

private:
    // 503 when the device cannot be initialised now.
    std::optional<ApiAnswer> notReady(Driver &driver);
    // 423 when another client's open document holds the device.
    std::optional<ApiAnswer> heldByOther(const Client &client) const;
    // After a request of `client` that may have opened or ended a document.
    void updateLease(Driver &driver, const Client &client);
    QJsonValue leaseJson() const;

    Settings m_settings;
    std::function<void(Driver &)> m_onInitialised;
    bool m_initialised = false;
    int m_initResult = -1;
    QString m_initComment;
    struct Lease
    {
        Client holder;
        QDeadlineTimer expires;
    };
    std::optional<Lease> m_lease;
};
