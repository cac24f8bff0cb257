#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"
#include "PaperTape.h"

#include <QStringList>

// What is programmed into the device: options (and the exchange speed), paper, date and time, header
// lines, tax rates and chains, payment means, slip printing, descriptors.
class DeviceConfiguration : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceConfiguration(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int setDeviceOpt(int option, int value);
    int getDeviceOpt(int option);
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

    // Whether this model has option n: 0, or the refusal's code.
    int optionSupported(int option) const;
    TapeLines headerLines() const; // as printed at the top of documents and reports
    QString paymentName(int type) const;

private:
    // Sets the clock from current to wanted unless that goes back in an open business day or before the
    // last fiscal document.
    int moveClock(const QDateTime &current, const QDateTime &wanted, const char16_t *backRu,
                  const char16_t *backEn, const char16_t *beforeRu, const char16_t *beforeEn);
};
