#pragma once

#include <QList>
#include <QString>

// Every operation of the fiscal registrar's driver the toolkit knows, in one table: its arguments with
// their types in the text form of calls (i2, i4, r8, s, dt, b; by reference, "&", when the driver writes
// the argument back), a short description, and what the call tools must take care of (the device
// password, a payment card's number, a file named on this computer). tarvik-call lists and describes it,
// the text form of calls and the call journal mask and skip by it.
namespace OperationCatalogue {

struct Argument
{
    QString type; // i2, i4, r8, s, dt or b
    QString name; // what it is, one word
    bool byRef = false;
};

struct Operation
{
    QString name;
    QList<Argument> arguments;
    QString description;
    int password = -1;           // the argument that is the device password
    int cardNumber = -1;         // the argument that is a payment card's number
    bool namesLocalFile = false; // an argument names a file on the computer it runs on

    // "Item i4:количество i4:цена s:название i4:налог  # Регистрация товарной позиции"
    QString line() const;
};

// In alphabetical order.
const QList<Operation> &operations();
// The operation of that name (the case of the letters does not matter), or nothing.
const Operation *find(const QString &name);

} // namespace OperationCatalogue
