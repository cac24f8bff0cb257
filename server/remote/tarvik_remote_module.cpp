// The remote driver module: the exports of the driver module contract, each call forwarded to a
// tarvik-server (see RemoteDriver).

#include "AutomationDate.h"
#include "ModuleObjects.h"
#include "RemoteDriver.h"
#include "tarvik_driver.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct RemoteObject
{
    explicit RemoteObject(RemoteSettings settings) : driver(std::move(settings)) {}
    RemoteDriver driver;
    QByteArray lastError;
};

// The objects alive in the module, by handle.
ModuleObjects::Live<RemoteObject> &liveObjects()
{
    static ModuleObjects::Live<RemoteObject> objects(0x7E30001);
    return objects;
}

using ModuleObjects::copyString;
using ModuleObjects::UnknownObject;

// An argument as the server's syntax carries it; false for a type the contract does not have.
bool toArgument(const tarvik_value &v, CallSyntax::Argument *out)
{
    out->byRef = v.by_ref != 0;
    switch (v.vt) {
    case TARVIK_VT_I2:
        out->value = QVariant::fromValue<qint16>(v.u.i2);
        return true;
    case TARVIK_VT_I4:
        out->value = QVariant::fromValue<qint32>(v.u.i4);
        return true;
    case TARVIK_VT_R8:
        if (!std::isfinite(v.u.r8))
            return false;
        out->value = v.u.r8;
        return true;
    case TARVIK_VT_DATE:
        if (!AutomationDate::isAutomationDate(v.u.date))
            return false;
        out->value = AutomationDate::fromAutomationDate(v.u.date);
        return true;
    case TARVIK_VT_BSTR:
        out->value = v.str ? QString::fromUtf8(v.str) : QString();
        return true;
    case TARVIK_VT_BOOL:
        out->value = v.u.boolean != 0;
        return true;
    default:
        return false;
    }
}

// A value into a result or an output, keeping the type the caller's argument has.
void store(tarvik_value &target, const QVariant &value, bool keepType)
{
    int vt = target.vt;
    if (!keepType) {
        switch (value.typeId()) {
        case QMetaType::Short:
            vt = TARVIK_VT_I2;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            vt = TARVIK_VT_I4;
            break;
        case QMetaType::Double:
            vt = TARVIK_VT_R8;
            break;
        case QMetaType::Bool:
            vt = TARVIK_VT_BOOL;
            break;
        case QMetaType::QDateTime:
            vt = TARVIK_VT_DATE;
            break;
        case QMetaType::QString:
            vt = TARVIK_VT_BSTR;
            break;
        default:
            vt = TARVIK_VT_EMPTY;
        }
        target.vt = vt;
        target.str = nullptr;
    }
    switch (vt) {
    case TARVIK_VT_I2:
        target.u.i2 = static_cast<int16_t>(value.toInt());
        break;
    case TARVIK_VT_I4:
        target.u.i4 = value.toInt();
        break;
    case TARVIK_VT_R8:
        target.u.r8 = value.toDouble();
        break;
    case TARVIK_VT_BOOL:
        target.u.boolean = value.toBool() ? -1 : 0;
        break;
    case TARVIK_VT_DATE:
        target.u.date = AutomationDate::toAutomationDate(value.toDateTime());
        break;
    case TARVIK_VT_BSTR:
        target.str = copyString(value.toString());
        break;
    default:
        break;
    }
}

bool sameValue(const tarvik_value &arg, const QVariant &value)
{
    switch (arg.vt) {
    case TARVIK_VT_I2:
        return value.toInt() == arg.u.i2;
    case TARVIK_VT_I4:
        return value.toInt() == arg.u.i4;
    case TARVIK_VT_R8:
        return value.toDouble() == arg.u.r8;
    case TARVIK_VT_BOOL:
        return value.toBool() == (arg.u.boolean != 0);
    case TARVIK_VT_DATE:
        return value.toDateTime() == AutomationDate::fromAutomationDate(arg.u.date);
    case TARVIK_VT_BSTR:
        return value.toString() == QString::fromUtf8(arg.str ? arg.str : "");
    default:
        return true;
    }
}

} // namespace

extern "C" {

TARVIK_EXPORT int32_t tarvik_contract_version(void)
{
    return TARVIK_DRIVER_CONTRACT;
}

TARVIK_EXPORT void *tarvik_create(const char *progid)
{
    if (!progid || qstricmp(progid, TARVIK_PROGID) != 0)
        return nullptr;
    try {
        return liveObjects().add(std::make_unique<RemoteObject>(RemoteSettings::read()));
    } catch (const std::exception &) {
        return nullptr;
    }
}

TARVIK_EXPORT void tarvik_release(void *object)
{
    liveObjects().take(object); // the object and its thread end here
}

TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result)
{
    RemoteObject *o = liveObjects().find(object);
    if (!o)
        return 1;
    try {
        if (!operation || !result || argc < 0 || (argc > 0 && !args)) {
            o->lastError = "tarvik_invoke: неверные аргументы вызова";
            return 1;
        }
        QList<CallSyntax::Argument> arguments;
        for (int32_t i = 0; i < argc; ++i) {
            CallSyntax::Argument a;
            if (!toArgument(args[i], &a)) {
                o->lastError = QByteArray(operation) + ": аргумент " + QByteArray::number(i + 1) +
                               " имеет тип, который серверу не передать";
                return 1;
            }
            arguments << a;
        }
        const RemoteDriver::Outcome outcome = o->driver.call(QString::fromUtf8(operation), arguments);
        if (!outcome.dispatchError.isEmpty()) {
            o->lastError = outcome.dispatchError.toUtf8();
            return 1;
        }
        qsizetype k = 0;
        for (int32_t i = 0; i < argc; ++i) {
            if (!args[i].by_ref)
                continue;
            const QVariant value = outcome.outputs.value(k++);
            if (value.isValid() && !sameValue(args[i], value))
                store(args[i], value, true); // a string argument gets a new string of the module's
        }
        *result = tarvik_value{};
        store(*result, outcome.result, false);
        return 0;
    } catch (const std::exception &e) {
        o->lastError = QByteArray("сбой модуля: ") + e.what();
        return 1;
    }
}

TARVIK_EXPORT const char *tarvik_last_error(void *object)
{
    RemoteObject *o = liveObjects().find(object);
    return o ? o->lastError.constData() : UnknownObject;
}

TARVIK_EXPORT void tarvik_free_string(char *str)
{
    std::free(str);
}

} // extern "C"
