// The simulated registrar as a driver module: the exports of the driver module contract.

#include "DriverDispatcher.h"
#include "TarvikDevice.h"
#include "tarvik_driver.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

struct SimulatorObject
{
    TarvikDevice device;
    DriverDispatcher dispatcher{device};
    QByteArray lastError;
};

char *copyString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    char *out = static_cast<char *>(std::malloc(static_cast<size_t>(utf8.size()) + 1));
    if (out)
        std::memcpy(out, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return out;
}

QDateTime fromAutomationDate(double d)
{
    const double days = std::floor(d);
    const double fraction = d - days;
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(std::llround(fraction * 86400000.0))));
}

double toAutomationDate(const QDateTime &dt)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QVariant toVariant(const tarvik_value &v)
{
    switch (v.vt) {
    case TARVIK_VT_I2:
        return QVariant::fromValue<qint16>(v.u.i2);
    case TARVIK_VT_I4:
        return QVariant::fromValue<qint32>(v.u.i4);
    case TARVIK_VT_R8:
        return QVariant(v.u.r8);
    case TARVIK_VT_DATE:
        return QVariant(fromAutomationDate(v.u.date));
    case TARVIK_VT_BSTR:
        return QVariant(v.str ? QString::fromUtf8(v.str) : QString());
    case TARVIK_VT_BOOL:
        return QVariant(v.u.boolean != 0);
    default:
        return QVariant();
    }
}

// Writes an output back into a caller's argument, keeping the type the caller passed.
void writeBack(tarvik_value &target, const QVariant &value)
{
    switch (target.vt) {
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
        target.u.date = toAutomationDate(value.toDateTime());
        break;
    case TARVIK_VT_BSTR:
        target.str = copyString(value.toString()); // the caller's own string stays the caller's
        break;
    default:
        if (value.typeId() == QMetaType::QString) {
            target.vt = TARVIK_VT_BSTR;
            target.str = copyString(value.toString());
        } else {
            target.vt = TARVIK_VT_I4;
            target.u.i4 = value.toInt();
        }
        break;
    }
}

void setResult(tarvik_value *result, const QVariant &value)
{
    std::memset(result, 0, sizeof(*result));
    switch (value.typeId()) {
    case QMetaType::QString:
        result->vt = TARVIK_VT_BSTR;
        result->str = copyString(value.toString());
        break;
    case QMetaType::Double:
        result->vt = TARVIK_VT_R8;
        result->u.r8 = value.toDouble();
        break;
    case QMetaType::UnknownType:
        result->vt = TARVIK_VT_EMPTY;
        break;
    default:
        result->vt = TARVIK_VT_I4;
        result->u.i4 = value.toInt();
        break;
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
    if (!progid || std::strcmp(progid, TARVIK_PROGID) != 0)
        return nullptr;
    try {
        return new SimulatorObject;
    } catch (...) {
        return nullptr;
    }
}

TARVIK_EXPORT void tarvik_release(void *object)
{
    delete static_cast<SimulatorObject *>(object);
}

TARVIK_EXPORT int32_t tarvik_invoke(void *object, const char *operation, tarvik_value *args, int32_t argc,
                                    tarvik_value *result)
{
    if (!object)
        return 1;
    auto *o = static_cast<SimulatorObject *>(object);
    o->lastError.clear();
    if (!operation || argc < 0 || (argc > 0 && !args) || !result) {
        o->lastError =
            QByteArrayLiteral("неверный вызов: нет имени операции, аргументов или места для результата");
        return 1;
    }
    try {
        QVariantList list;
        list.reserve(argc);
        for (int32_t i = 0; i < argc; ++i)
            list.append(toVariant(args[i]));
        QVariant value;
        QString error;
        QVector<int> outputs;
        if (!o->dispatcher.invoke(QString::fromUtf8(operation), list, &value, &error, &outputs)) {
            o->lastError = error.toUtf8();
            return 1;
        }
        for (int k : std::as_const(outputs)) {
            if (args[k].by_ref)
                writeBack(args[k], list.at(k));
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
    if (!object)
        return "нет объекта драйвера";
    return static_cast<SimulatorObject *>(object)->lastError.constData();
}

TARVIK_EXPORT void tarvik_free_string(char *str)
{
    std::free(str);
}

} // extern "C"
