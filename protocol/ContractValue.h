#pragma once

// Values across the driver module contract, converted the same way on both of its sides: drvtest's module
// loader, the simulated registrar's module and the remote module. A contract value becomes a Qt value
// (qint16, qint32, double, QDateTime, QString, bool) and a Qt value goes back into a contract value,
// either in a type the side chooses (an output keeps the type its caller gave it) or in the type that
// carries the Qt value.

#include "AutomationDate.h"
#include "tarvik_driver.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace ContractValue {

// The Qt value of a contract value; an invalid QVariant for an empty value or a type the contract lacks.
inline QVariant toVariant(const tarvik_value &v)
{
    switch (v.vt) {
    case TARVIK_VT_I2:
        return QVariant::fromValue<qint16>(v.u.i2);
    case TARVIK_VT_I4:
        return QVariant::fromValue<qint32>(v.u.i4);
    case TARVIK_VT_R8:
        return QVariant(v.u.r8);
    case TARVIK_VT_DATE:
        return QVariant(AutomationDate::fromAutomationDate(v.u.date));
    case TARVIK_VT_BSTR:
        return QVariant(v.str ? QString::fromUtf8(v.str) : QString());
    case TARVIK_VT_BOOL:
        return QVariant(v.u.boolean != 0);
    default:
        return QVariant();
    }
}

// The contract type that carries a Qt value: qint16 as I2, qint32 as I4, double as R8, bool as BOOL,
// QDateTime as DATE, QString as BSTR; TARVIK_VT_EMPTY for an invalid value and for one the contract
// cannot carry (a 64-bit number is not narrowed behind its caller's back, any other type).
inline int32_t typeFor(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
        return TARVIK_VT_I2;
    case QMetaType::Int:
        return TARVIK_VT_I4;
    case QMetaType::Double:
        return TARVIK_VT_R8;
    case QMetaType::Bool:
        return TARVIK_VT_BOOL;
    case QMetaType::QDateTime:
        return TARVIK_VT_DATE;
    case QMetaType::QString:
        return TARVIK_VT_BSTR;
    default:
        return TARVIK_VT_EMPTY;
    }
}

// How a side gives a text away: a NUL-terminated UTF-8 copy its receiver frees as the contract says.
using CopyString = char *(*)(const QString &);

// Writes `value` into `target` as type `vt` (TARVIK_VT_EMPTY: an empty value). A text is copied with
// `copy`; what `target` held before is not freed here. True is written as -1, as automation does; the
// contract reads any non-zero value as true.
inline void write(tarvik_value &target, int32_t vt, const QVariant &value, CopyString copy)
{
    target.vt = vt;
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
        target.str = copy(value.toString());
        break;
    default:
        target.vt = TARVIK_VT_EMPTY;
        break;
    }
}

// An output written back into a caller's argument: in the type the caller gave the argument, or, where
// the caller left it empty, in the type that carries the value.
inline void writeBack(tarvik_value &target, const QVariant &value, CopyString copy)
{
    write(target, target.vt == TARVIK_VT_EMPTY ? typeFor(value) : target.vt, value, copy);
}

} // namespace ContractValue
