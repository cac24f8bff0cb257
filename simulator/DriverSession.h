#pragma once

#include "DevicePart.h"
#include "DriverState.h"
#include "DriverCommand.h"

// The driver object's own side: message languages and texts, the password, the port and speed it talks
// to the device on, its logs, payment caching, the driver options, and connecting to the device
// (InitDevice/DeinitDevice). It owns the driver's values (DriverState).
class DriverSession : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DriverSession(DeviceState &state, CommandFrame &frame);

    // With the registry followed, the simulator's settings are read again from it at InitDevice, and the
    // faults and the clock offset whenever its file changes.
    void followRegistry() { m_driverState.watchRegistry(); }

    int languagesCount() const { return 2; }
    bool language(int index, QString *name, QString *second, int *id, int *isDefault) const;
    int setLanguage(int id);
    QString errorComment(int code) const;
    int errorCode2() const { return m_driverState.lastErrorCode(); }
    QString errorComment2(int code) const;

    int setPassword(const QString &password);
    int setStartupOpt(int option, int value);
    int setLogOpt(int parameter, int value);
    int setLogFile(int kind, const QString &path);
    int setDriverOpt(int option, int value);
    int getDriverOpt(int option) const;
    bool isLogging() const { return m_state.log().isEnabled(); }
    void logCall(const QString &operation, const QString &arguments, const QString &result);

    int initDevice();
    int deinitDevice();

private:
    DriverState m_driverState;
    QString m_password;
    int m_port = 1;
};
