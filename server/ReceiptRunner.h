#pragma once

#include "ApiAnswer.h"
#include "Receipt.h"

#include <functional>

class Driver;

// Makes a whole document on the driver as drvtest's document windows do: the shift opened when it is not
// (as the main window's "Открытие смены" does), StartDocument as the main window opens a document, the
// positions, text lines and payments as the window of that kind sends them, and EndDocument unless the
// device ended the document itself when it was paid. A refusal cancels the document, so none is left
// open: 422 with the device's code, its text, the operation and the index of what was refused.
class ReceiptRunner
{
public:
    struct Hooks
    {
        // Before the first call that may end the document (the first payment, or EndDocument): the answer
        // the document will have, so a record of it can be kept.
        std::function<void(const QJsonObject &expected)> beforeEnding;
        // Before the document is cancelled after a refusal that came after beforeEnding.
        std::function<void()> beforeCancelling;
    };

    ReceiptRunner(Driver &driver, Hooks hooks = {}) : m_driver(driver), m_hooks(std::move(hooks)) {}

    ApiAnswer run(const Receipt &receipt);

private:
    struct Refusal
    {
        int code = 0;
        QString op;
        int index = -1;
        QString dispatchError; // the driver could not make the call at all
    };

    // Calls an operation; a dispatch failure is a refusal with no code.
    int call(const QString &operation, QVariantList args, QString *dispatchError);
    std::optional<Refusal> step(const QString &operation, QVariantList args, int index = -1);
    ApiAnswer refuse(const Refusal &refusal, bool documentStarted);
    int documentOpen();

    Driver &m_driver;
    Hooks m_hooks;
    bool m_ending = false; // beforeEnding has been called
};
