#pragma once

#include "CommandRunner.h"

#include <QString>
#include <functional>

class DeviceContext;
class QAbstractButton;
class QComboBox;
class QDialog;
class QLineEdit;

// The payment command of the document windows (sale, payment documents, annulment, purchase, purchase
// return), as a table: Tender2 with the amount as a floating value (a number by the regional rules; a
// field that does not convert is refused, named by `amountLabel`, and nothing is sent), the payment type
// of the list (filled with the payment types when bound) or cash, 8, for the purchases, the card number and
// the authorisation code. An accepted payment enables the document's ending (with `endNeedsCaching`, only
// when the driver caches payments: they reach the registrar with the ending). Only the registrar knows
// whether the payment ended the document: it is asked, and the window closes when none is open any more;
// otherwise `refresh` runs.
struct TenderCommand
{
    QAbstractButton *button = nullptr; // CmdTender
    QLineEdit *amount = nullptr;       // TxtTenderAmount
    QString amountLabel{};             // names the amount in a refusal
    QComboBox *type = nullptr;         // ComboTenderID; null: cash, payment type 8 passed as a 16-bit number
    QLineEdit *cardNumber = nullptr;   // TxtTenderCardNum
    QLineEdit *authCode = nullptr;     // TxtTenderAuthCode
    QString progress{};                // shown before the call; none when empty
    CommandRunner::Report report = CommandRunner::Report::Prefixed;
    QAbstractButton *end = nullptr; // CmdCloseDoc
    bool endNeedsCaching = false;

    // `context` says, at each payment, whether the driver caches payments.
    void bind(const CommandRunner &run, QDialog *window, const DeviceContext &context,
              std::function<void()> refresh = {}) const;

    // A document continued in its window (its earlier window closed with the close box): when the
    // registrar's document information counts payments already made, the ending is enabled as an accepted
    // payment would have enabled it.
    void enableEndWhenPaid(const CommandRunner &run, const DeviceContext &context) const;
};
