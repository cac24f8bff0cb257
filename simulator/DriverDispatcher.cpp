/*
 * Runs a driver operation by name: a lookup built once from every part's command table finds the
 * entry, each argument is checked and converted by its signature letter into DriverArgs, and the
 * handler runs on the device. Afterwards the positions of by-reference outputs are reported, the
 * exchange's size measured as text goes to the frame's takeDeviceTime, and the call is logged when
 * the driver logs, with the password and card number hidden.
 */
#include "DriverDispatcher.h"

#include "CardNumber.h"
#include "TarvikDevice.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cmath>

namespace {

// The parts' tables, in one lookup by name. Each operation is declared once, by the part that
// implements it.
const QHash<QString, const DriverCommand *> &table()
{
    // Built on first use from commandTables; a duplicate name trips the assert, and where asserts
    // are off the later entry replaces the earlier one.
    static const QHash<QString, const DriverCommand *> ops = [] {
        QHash<QString, const DriverCommand *> byName;
        for (const DriverCommands &part : DriverDispatcher::commandTables()) {
            for (const DriverCommand &command : part) {
                const QString name = QString::fromLatin1(command.name);
                Q_ASSERT_X(!byName.contains(name), "DriverDispatcher", "an operation declared twice");
                byName.insert(name, &command);
            }
        }
        return byName;
    }();
    return ops;
}

bool isNumber(const QVariant &v)
{
    // Bool and the char types count as numbers; a QString never does, so "5" is refused where 'i'
    // or 'd' is expected.
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString describe(const QVariant &v, bool secret)
{
    // Gives the text that both the log and the exchange size use; secret replaces any value by the
    // same six stars.
    if (secret)
        return QStringLiteral("\"******\"");
    switch (v.typeId()) {
    case QMetaType::QString:
        return u'"' + v.toString() + u'"';
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

} // namespace

std::span<const DriverCommands> DriverDispatcher::commandTables()
{
    static const DriverCommands parts[] = {
        DriverSession::commands(),   DeviceShift::commands(),       DeviceDocuments::commands(),
        DevicePositions::commands(), DevicePayments::commands(),    DeviceTextLines::commands(),
        DeviceReports::commands(),   DeviceEklz::commands(),        DeviceConfiguration::commands(),
        DeviceGraphics::commands(),  DeviceLineDisplay::commands(), DeviceInformation::commands(),
    };
    return parts;
}

QStringList DriverDispatcher::operations()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

std::optional<QByteArray> DriverDispatcher::signature(const QString &operation)
{
    const auto &ops = table();
    const auto it = ops.constFind(operation);
    // An unknown operation gives nullopt rather than an empty signature.
    if (it == ops.constEnd())
        return std::nullopt;
    return QByteArray((*it)->signature);
}

bool DriverDispatcher::invoke(const QString &operation, QVariantList &args, QVariant *result, QString *error,
                              QVector<int> *outputs)
{
    const auto &ops = table();
    auto it = ops.constFind(operation);
    if (it == ops.constEnd()) {
        *error = QStringLiteral("%1: неизвестная операция").arg(operation);
        return false;
    }
    const QByteArray signature((*it)->signature);
    // The signature has one letter per argument, so its length is the required argument count.
    if (args.size() != signature.size()) {
        *error = QStringLiteral("%1: ожидается аргументов: %2, передано: %3")
                     .arg(operation)
                     .arg(signature.size())
                     .arg(args.size());
        return false;
    }
    DriverArgs a{args, {}, {}, {}, {}};
    // Every vector gets one slot per argument whatever its letter, so a handler indexes by the
    // argument's position and the slots of other letters stay default.
    a.ints.resize(static_cast<size_t>(signature.size()));
    a.texts.resize(static_cast<size_t>(signature.size()));
    a.doubles.resize(static_cast<size_t>(signature.size()));
    a.dates.resize(static_cast<size_t>(signature.size()));
    for (int k = 0; k < signature.size(); ++k) {
        const QVariant &v = args.at(k);
        const auto at = static_cast<size_t>(k);
        const auto where = [&] { return QStringLiteral("%1: аргумент %2").arg(operation).arg(k + 1); };
        switch (signature.at(k)) {
        case 'i': {
            if (!isNumber(v)) {
                *error = where() + QStringLiteral(" должен быть числом");
                return false;
            }
            const double d = v.toDouble();
            // The range check is on the double before rounding; nearbyint then rounds in the
            // current rounding mode, so under the default 2.5 becomes 2 and 3.5 becomes 4.
            if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) {
                *error = where() + QStringLiteral(": число вне пределов 32-битного целого");
                return false;
            }
            // A Boolean where a number is meant: a flag, so true is 1 (not the automation -1).
            a.ints[at] =
                v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : static_cast<qint64>(std::nearbyint(d));
            break;
        }
        case 'd':
            if (!isNumber(v) || !std::isfinite(v.toDouble())) {
                *error = where() + QStringLiteral(" должен быть числом");
                return false;
            }
            a.doubles[at] = v.toDouble();
            break;
        case 's':
        case 'q':
            // A number becomes text, a double with up to 15 significant digits so 0.1 reads "0.1";
            // an empty QVariant becomes an empty text.
            if (v.typeId() == QMetaType::QString)
                a.texts[at] = v.toString();
            else if (isNumber(v))
                a.texts[at] =
                    v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
            else if (!v.isValid())
                a.texts[at] = QString();
            else {
                *error = where() + QStringLiteral(" должен быть текстом");
                return false;
            }
            break;
        case 't':
            if (v.typeId() == QMetaType::QDateTime)
                a.dates[at] = v.toDateTime().date();
            else if (v.typeId() == QMetaType::QDate)
                a.dates[at] = v.toDate();
            else if (isNumber(v) && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 3.0e6)
                a.dates[at] = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(v.toDouble())));
            else {
                *error = where() + QStringLiteral(" должен быть датой");
                return false;
            }
            break;
        // 'o' and any other letter take no conversion; the handler reads and writes raw for them.
        default:
            break;
        }
    }
    *result = (*it)->handler(m_device, a);
    // Lists the argument positions the handler may have written, for the caller to copy back.
    if (outputs) {
        outputs->clear();
        for (int k = 0; k < signature.size(); ++k)
            if (signature.at(k) == 'o')
                outputs->append(k);
    }
    // The exchange as the serial line carries it: the operation and its arguments, the answer and what
    // the device wrote back.
    qsizetype request = operation.size();
    // Sizes count described characters, not real bytes: an operation with a 4-character name and
    // no arguments, answered 0, counts a 4-character request and a 1-character answer.
    for (const QVariant &v : std::as_const(args))
        request += 1 + describe(v, false).size();
    qsizetype answer = describe(*result, false).size();
    for (int k = 0; k < signature.size(); ++k)
        if (signature.at(k) == 'o')
            answer += 1 + describe(args.at(k), false).size();
    m_device.frame().takeDeviceTime(operation, request, answer);
    // The password never reaches a log, a card number only by its last four digits.
    if (m_device.driver().isLogging()) {
        QStringList shown;
        for (int k = 0; k < args.size(); ++k) {
            // Only the third argument of Tender2 is masked through CardNumber::masked; for
            // SetPassword every argument is shown as stars.
            if (operation == QStringLiteral("Tender2") && k == 2)
                shown << describe(CardNumber::masked(a.s(k)), false);
            else
                shown << describe(args.at(k), operation == QStringLiteral("SetPassword"));
        }
        m_device.driver().logCall(operation, shown.join(QStringLiteral(", ")), describe(*result, false));
    }
    // True means the call reached its handler; the device's own outcome is in result.
    return true;
}
