#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"

#include <array>

class DeviceConfiguration;

// Positions of the open document (quantities in thousandths, money in kopecks): sales and purchases, tare
// and its return, voids, the correction of the last operation, repeating it, discounts and surcharges,
// the subtotal; with the taxes they carry.
class DevicePositions : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DevicePositions(DeviceState &state, CommandFrame &frame, const DeviceConfiguration &configuration)
        : DevicePart(state, frame), m_configuration(configuration)
    {
    }

    // section -1: the document's department.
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

private:
    // What every command on positions needs: an open document of one of these kinds, not in error,
    // not being paid, within the shift's duration, and the printer.
    static Requires positionIn(DocKinds kinds, Requires::Model model = Requires::Model::Any);
    int addPosition(int op, qint64 quantity, qint64 price, const QString &name, int tax, int section);
    int addVoid(int op, const QString &quantityText, qint64 price, const QString &name, int tax, int section);
    int addCorrection(qint64 amount, const QString &text, int percent);
    void addTaxes(const std::array<qint64, 4> &taxes, int sign);
    qint64 roundDiv(qint64 numerator, qint64 denominator) const; // by the rounding option
    qint64 positionAmount(qint64 quantity, qint64 price) const;
    std::array<qint64, 4> taxesOf(qint64 amount, int group, qint64 *added) const;

    const DeviceConfiguration &m_configuration;
};
