// The simulated registrar as a driver module: the exports of the driver module contract.

#include "AutomationDate.h"
#include "ContractValue.h"
#include "DriverDispatcher.h"
#include "ModuleObjects.h"
#include "TarvikDevice.h"
#include "tarvik_driver.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One object per handle. The dispatcher is built over `device`, which is declared before it and so
// is constructed first. `lastError` holds the UTF-8 text that tarvik_last_error hands out; that
// pointer stays valid until the next tarvik_invoke on the same object clears it, or until the
// object is released.
struct SimulatorObject
{
    TarvikDevice device;
    DriverDispatcher dispatcher{device};
    QByteArray lastError;
};

// The objects alive in the module, by handle.
ModuleObjects::Live<SimulatorObject> &liveObjects()
{
    // A function-local static, so the registry is built on first use by any export and shared by
    // all of them.
    static ModuleObjects::Live<SimulatorObject> objects(0x51A0001);
    return objects;
}

using ModuleObjects::copyString;
using ModuleObjects::UnknownObject;

// The result of a call: a text, a double or a whole number (or nothing).
void setResult(tarvik_value *result, const QVariant &value)
{
    // The whole result is zeroed first, so any field that the chosen value type leaves unwritten
    // reads as zero.
    std::memset(result, 0, sizeof(*result));
    ContractValue::write(*result, ContractValue::typeFor(value), value, copyString);
}

} // namespace

extern "C" {

TARVIK_EXPORT int32_t tarvik_contract_version(void)
{
    return TARVIK_DRIVER_CONTRACT;
}

TARVIK_EXPORT void *tarvik_create(const char *progid)
{
    // Only the module's own progid makes an object; a null or different progid gives nullptr.
    if (!progid || std::strcmp(progid, TARVIK_PROGID) != 0)
        return nullptr;
    // No exception may leave an extern "C" function, so a failure to allocate or register becomes
    // nullptr.
    try {
        return liveObjects().add(std::make_unique<SimulatorObject>());
    } catch (...) {
        return nullptr;
    }
}

TARVIK_EXPORT void tarvik_release(void *object)
{
    liveObjects().take(object); // an unknown handle: nothing to release
}

TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result)
{
    // An unknown handle returns 1 with no message recorded, because there is no object to hold
    // one.
    SimulatorObject *o = liveObjects().find(object);
    if (!o)
        return 1;
    // Cleared on each call, so tarvik_last_error reports only the latest call's failure.
    o->lastError.clear();
    // A null `args` is accepted only when argc is 0.
    if (!operation || argc < 0 || (argc > 0 && !args) || !result) {
        o->lastError =
            QByteArrayLiteral("неверный вызов: нет имени операции, аргументов или места для результата");
        return 1;
    }
    try {
        QVariantList list;
        list.reserve(argc);
        for (int32_t i = 0; i < argc; ++i) {
            // A date argument out of range fails before any conversion, naming the operation and
            // the argument counted from 1: the third argument reads "аргумент 3".
            if (args[i].vt == TARVIK_VT_DATE && !AutomationDate::isAutomationDate(args[i].u.date)) {
                o->lastError = QStringLiteral("%1: аргумент %2: дата вне пределов 01.01.100..31.12.9999")
                                   .arg(QString::fromUtf8(operation))
                                   .arg(i + 1)
                                   .toUtf8();
                return 1;
            }
            list.append(ContractValue::toVariant(args[i]));
        }
        QVariant value;
        QString error;
        QVector<int> outputs;
        // On success the dispatcher fills `value` and lists in `outputs` the indices of the
        // arguments the operation changed; `list` then holds their new values.
        if (!o->dispatcher.invoke(QString::fromUtf8(operation), list, &value, &error, &outputs)) {
            o->lastError = error.toUtf8();
            return 1;
        }
        // Only arguments passed by reference get their new value written back; any other output is
        // dropped.
        for (int k : std::as_const(outputs)) {
            if (args[k].by_ref)
                ContractValue::writeBack(args[k], list.at(k),
                                         copyString); // the caller's own string stays the caller's
        }
        setResult(result, value);
        return 0;
    } catch (const std::exception &e) {
        o->lastError = QByteArray(operation) + ": " + e.what();
    } catch (...) {
        o->lastError = QByteArray(operation) + ": внутренняя ошибка модуля";
    }
    return 1;
}

TARVIK_EXPORT const char *tarvik_last_error(void *object)
{
    // A null handle gets its own fixed message; a non-null handle that is not live gets
    // UnknownObject.
    if (!object)
        return "нет объекта драйвера";
    const SimulatorObject *o = liveObjects().find(object);
    return o ? o->lastError.constData() : UnknownObject;
}

TARVIK_EXPORT void tarvik_free_string(char *str)
{
    std::free(str);
}

} // extern "C"
