#pragma once

#include "DriverCall.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The text form of driver calls, shared by the command-line client (arguments, batch files, its output)
// and by recordings that can be replayed against any driver module.
//
// A value is TYPE:VALUE with TYPE i2 (16-bit integer), i4 (32-bit), r8 (double, full stop as the decimal
// separator), s (text), dt (ISO date and time) or b (true/false/1/0); a leading & marks an argument the
// driver writes back. In a line, a value with blanks or quotes is quoted: s:"Кассир 1" (\" \\ \n \t \r, and
// \xHH for any other control character, so a line of the text never holds one).
//
// A line is one call: OPERATION ARG... , optionally followed by "=>" and what the call gave: the result
// (a value, or "!" and the description of a dispatch failure) and then the values written back to the &
// arguments, in order. '#' starts a comment outside quotes.
//
//   StartSession s:Кассир1 i4:1 => i4:0
//   GetLanguage i4:1 &s: &s: &i4:0 &i4:0 => i4:0 s:Русский s:ru i4:1049 i4:1
namespace CallSyntax {

struct Argument
{
    QVariant value;
    bool byRef = false;
};

struct Line
{
    int number = 0; // in its file, from 1
    QString operation;
    QList<Argument> arguments;
    bool recorded = false; // has a "=>" part
    QVariant result;       // recorded result
    QString error;         // recorded dispatch failure (result "!")
    QVariantList outputs;  // recorded values of the & arguments after the call
};

// One TYPE:VALUE token (unquoted already); nothing with `error` set when it does not parse.
std::optional<Argument> parseArgument(const QString &token, QString *error);
// A line; nothing and no error for an empty or comment line; nothing with `error` set when it is bad.
std::optional<Line> parseLine(const QString &text, int number, QString *error);

// TYPE:VALUE, quoted where needed.
QString formatValue(const QVariant &value);
// TYPE:VALUE never quoted, for a value that travels alone (a string of the server's JSON): parseArgument
// reads it back as it was.
QString formatToken(const QVariant &value);
// The password argument as shown everywhere.
inline QString maskedPassword()
{
    return QStringLiteral("******");
}
// Whether argument `index` of `operation` is the device password.
bool isPassword(const QString &operation, int index);
// Whether argument `index` of `operation` is a payment card's number.
bool isCardNumber(const QString &operation, int index);
// Argument `index` of `operation` as it may be shown: a card number masked (the password is shown as
// maskedPassword() by the callers, whatever its type).
QVariant shownArgument(const QString &operation, int index, const QVariant &value);
// Whether the operation names a file on the computer it runs on (a log file, a picture to load...).
bool namesLocalFile(const QString &operation);
// Why a text cannot be an operation name (empty, a type prefix, a control character or a blank); empty
// when it can. The message quotes the text as it is: escape it before printing it.
QString operationNameError(const QString &operation);
// The text with its control characters written as \n, \r, \t or \xHH, so it prints on one line and
// sends a terminal nothing (a message's text; a value is written by formatValue).
QString escapedControls(const QString &text);

// A call as a line: the arguments as passed, "=>", the result and the & arguments' values after the call;
// the password and a card number masked.
QString formatCall(const DriverCall &call, const QList<bool> &byRef);
// {"op": ..., "args": [values after the call], "result": ..., "ms": ...} (+ "error" on a failure).
QJsonObject toJson(const DriverCall &call);

} // namespace CallSyntax
