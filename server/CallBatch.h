#pragma once

#include "CallSyntax.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The calls of one POST /api/v1/calls: {"calls":[{"op":"GetDeviceInfo","args":["i2:201"]}, ...]}, each
// argument in tarvik-call's TYPE:VALUE syntax ('&' for an argument the driver writes back).
struct CallBatch
{
    struct Call
    {
        QString op;
        QList<CallSyntax::Argument> arguments;
    };
    QList<Call> calls;

    static constexpr int MaxCalls = 1000;

    // Nothing, with `error`, when the object is not such a list or an argument does not parse.
    static std::optional<CallBatch> fromJson(const QJsonObject &object, QString *error);

    // The first operation that names a file on the server's computer; empty when none does.
    QString localFileOperation() const;
    // Whether any call may change the device (anything but an information call or the connection
    // operations the server answers itself).
    bool changesDevice() const;

    // Information calls: they read and change nothing.
    static bool isInformation(const QString &op);
    // The operations of a driver's connection (password, port and speed, InitDevice, DeinitDevice): the
    // server holds the device's connection, so it answers them itself.
    static bool isConnection(const QString &op);
};
