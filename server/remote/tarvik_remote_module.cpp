// The remote driver module: the exports of the driver module contract, each call forwarded to a
// tarvik-server (see RemoteDriver).

#include "AutomationDate.h"
#include "ContractValue.h"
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

// Keeps the text of the last error beside the driver, so the pointer tarvik_last_error returns
// stays valid until the next failing call or release.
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

// An argument as the server's syntax carries it; false for a type the contract does not have, a double
// that is not finite and a date out of range.
bool toArgument(const tarvik_value &v, CallSyntax::Argument *out)
{
    out->byRef = v.by_ref != 0;
    // Non-finite doubles and out-of-range dates are refused here; any other value that converts to
    // an invalid QVariant is refused below.
    if ((v.vt == TARVIK_VT_R8 && !std::isfinite(v.u.r8)) ||
        (v.vt == TARVIK_VT_DATE && !AutomationDate::isAutomationDate(v.u.date)))
        return false;
    out->value = ContractValue::toVariant(v);
    return out->value.isValid();
}

// Tells whether a by-ref argument already holds the returned value, so it is written back only
// when changed; types not listed count as unchanged and are never written back.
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
    // The ProgID is compared case-insensitively; any other gives no object.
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
    // Destroying the object joins its https thread, if it has one.
    liveObjects().take(object); // the object and its thread end here
}

TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result)
{
    RemoteObject *o = liveObjects().find(object);
    // An unknown handle has no object to keep an error text, so the call just fails.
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
        // k counts only by-ref arguments, matching the order in which forward collected their
        // outputs.
        qsizetype k = 0;
        for (int32_t i = 0; i < argc; ++i) {
            if (!args[i].by_ref)
                continue;
            const QVariant value = outcome.outputs.value(k++);
            // An output that is missing or did not parse leaves the argument as it was.
            if (value.isValid() && !sameValue(args[i], value))
                ContractValue::writeBack(args[i], value,
                                         copyString); // a text gets a new string of the module's
        }
        *result = tarvik_value{};
        ContractValue::write(*result, ContractValue::typeFor(outcome.result), outcome.result, copyString);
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
    // std::free does nothing on a null pointer.
    std::free(str);
}

} // extern "C"
