#include "DriverDispatcher.h"

#include "CardNumber.h"
#include "TarvikDevice.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <cmath>
#include <functional>

namespace {

struct Args
{
    QVariantList &raw;
    std::vector<qint64> ints;
    std::vector<QString> texts;
    std::vector<double> doubles;
    std::vector<QDate> dates;
    qint64 i(int k) const { return ints[static_cast<size_t>(k)]; }
    int n(int k) const { return static_cast<int>(ints[static_cast<size_t>(k)]); }
    const QString &s(int k) const { return texts[static_cast<size_t>(k)]; }
    double d(int k) const { return doubles[static_cast<size_t>(k)]; }
    QDate t(int k) const { return dates[static_cast<size_t>(k)]; }
};

using Handler = std::function<QVariant(TarvikDevice &, Args &)>;

struct Operation
{
    const char *signature; // i whole number, s text, d double, t date, q number or numeric text, o output
    Handler handler;
};

QVariant code(int r)
{
    return QVariant::fromValue<qint32>(r);
}

const QHash<QString, Operation> &table()
{
    static const QHash<QString, Operation> ops = {
        {QStringLiteral("GetLanguagesCount"), {"", [](TarvikDevice &d, Args &) { return code(d.languagesCount()); }}},
        {QStringLiteral("GetLanguage"), {"ioooo", [](TarvikDevice &d, Args &a) {
             QString name, second;
             int id = 0, isDefault = 0;
             if (!d.language(a.n(0), &name, &second, &id, &isDefault))
                 return code(ResultCode::BadParameter);
             a.raw[1] = name;
             a.raw[2] = second;
             a.raw[3] = id;
             a.raw[4] = isDefault;
             return code(ResultCode::Ok);
         }}},
        {QStringLiteral("SetLanguage"), {"i", [](TarvikDevice &d, Args &a) { return code(d.setLanguage(a.n(0))); }}},
        {QStringLiteral("GetErrorComment"), {"i", [](TarvikDevice &d, Args &a) { return QVariant(d.errorComment(a.n(0))); }}},
        {QStringLiteral("GetErrorCode2"), {"", [](TarvikDevice &d, Args &) { return code(d.errorCode2()); }}},
        {QStringLiteral("GetErrorComment2"), {"i", [](TarvikDevice &d, Args &a) { return QVariant(d.errorComment2(a.n(0))); }}},
        {QStringLiteral("SetPassword"), {"s", [](TarvikDevice &d, Args &a) { return code(d.setPassword(a.s(0))); }}},
        {QStringLiteral("SetStartupOpt"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setStartupOpt(a.n(0), a.n(1))); }}},
        {QStringLiteral("SetLogOpt"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setLogOpt(a.n(0), a.n(1))); }}},
        {QStringLiteral("SetLogFile"), {"is", [](TarvikDevice &d, Args &a) { return code(d.setLogFile(a.n(0), a.s(1))); }}},
        {QStringLiteral("InitDevice"), {"", [](TarvikDevice &d, Args &) { return code(d.initDevice()); }}},
        {QStringLiteral("DeinitDevice"), {"", [](TarvikDevice &d, Args &) { return code(d.deinitDevice()); }}},
        {QStringLiteral("StartSession"), {"si", [](TarvikDevice &d, Args &a) { return code(d.startSession(a.s(0), a.n(1))); }}},
        {QStringLiteral("EndSession"), {"", [](TarvikDevice &d, Args &) { return code(d.endSession()); }}},
        {QStringLiteral("SetClerk"), {"s", [](TarvikDevice &d, Args &a) { return code(d.setClerk(a.s(0))); }}},
        {QStringLiteral("StartDocument"), {"iiss", [](TarvikDevice &d, Args &a) { return code(d.startDocument(a.n(0), a.n(1), a.s(2), a.s(3))); }}},
        {QStringLiteral("SetExtraDocData"), {"iiis", [](TarvikDevice &d, Args &a) { return code(d.setExtraDocData(a.n(0), a.n(1), a.n(2), a.s(3))); }}},
        {QStringLiteral("SetExtraDocData2"), {"ssss", [](TarvikDevice &d, Args &a) { return code(d.setExtraDocData2(a.s(0), a.s(1), a.s(2), a.s(3))); }}},
        {QStringLiteral("EndDocument"), {"", [](TarvikDevice &d, Args &) { return code(d.endDocument()); }}},
        {QStringLiteral("CancelDocument"), {"", [](TarvikDevice &d, Args &) { return code(d.cancelDocument()); }}},
        {QStringLiteral("OpenDrawer"), {"", [](TarvikDevice &d, Args &) { return code(d.openDrawer()); }}},
        {QStringLiteral("PrintDuplicate"), {"", [](TarvikDevice &d, Args &) { return code(d.printDuplicate()); }}},
        {QStringLiteral("Item"), {"iisi", [](TarvikDevice &d, Args &a) { return code(d.item(a.i(0), a.i(1), a.s(2), a.n(3))); }}},
        {QStringLiteral("ItemEx"), {"iisii", [](TarvikDevice &d, Args &a) { return code(d.item(a.i(0), a.i(1), a.s(2), a.n(3), a.n(4))); }}},
        {QStringLiteral("ItemTare"), {"iisi", [](TarvikDevice &d, Args &a) { return code(d.itemTare(a.i(0), a.i(1), a.s(2), a.n(3))); }}},
        {QStringLiteral("ItemTareEx"), {"iisii", [](TarvikDevice &d, Args &a) { return code(d.itemTare(a.i(0), a.i(1), a.s(2), a.n(3), a.n(4))); }}},
        {QStringLiteral("ReturnTare"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.returnTare(a.i(0), a.i(1))); }}},
        {QStringLiteral("ItemPurchase"), {"iisi", [](TarvikDevice &d, Args &a) { return code(d.itemPurchase(a.i(0), a.i(1), a.s(2), a.n(3))); }}},
        {QStringLiteral("VoidItem"), {"qisi", [](TarvikDevice &d, Args &a) { return code(d.voidItem(a.s(0), a.i(1), a.s(2), a.n(3))); }}},
        {QStringLiteral("VoidItemEx"), {"qisii", [](TarvikDevice &d, Args &a) { return code(d.voidItem(a.s(0), a.i(1), a.s(2), a.n(3), a.n(4))); }}},
        {QStringLiteral("VoidItemTare"), {"qisi", [](TarvikDevice &d, Args &a) { return code(d.voidItemTare(a.s(0), a.i(1), a.s(2), a.n(3))); }}},
        {QStringLiteral("VoidItemTareEx"), {"qisii", [](TarvikDevice &d, Args &a) { return code(d.voidItemTare(a.s(0), a.i(1), a.s(2), a.n(3), a.n(4))); }}},
        {QStringLiteral("VoidReturnTare"), {"iq", [](TarvikDevice &d, Args &a) { return code(d.voidReturnTare(a.i(0), a.s(1))); }}},
        {QStringLiteral("CorrectLastItem"), {"", [](TarvikDevice &d, Args &) { return code(d.correctLastItem()); }}},
        {QStringLiteral("RepeatItem"), {"", [](TarvikDevice &d, Args &) { return code(d.repeatItem()); }}},
        {QStringLiteral("AbsoluteCorrection"), {"i", [](TarvikDevice &d, Args &a) { return code(d.absoluteCorrection(a.i(0))); }}},
        {QStringLiteral("AbsoluteCorrectionText"), {"is", [](TarvikDevice &d, Args &a) { return code(d.absoluteCorrectionText(a.i(0), a.s(1))); }}},
        {QStringLiteral("PercentCorrection"), {"i", [](TarvikDevice &d, Args &a) { return code(d.percentCorrection(a.n(0))); }}},
        {QStringLiteral("PrintResult"), {"", [](TarvikDevice &d, Args &) { return code(d.printResult()); }}},
        {QStringLiteral("ResetError"), {"", [](TarvikDevice &d, Args &) { return code(d.resetError()); }}},
        {QStringLiteral("Tender2"), {"diss", [](TarvikDevice &d, Args &a) { return code(d.tender2(a.d(0), a.n(1), a.s(2), a.s(3))); }}},
        {QStringLiteral("ResetPayInfo"), {"", [](TarvikDevice &d, Args &) { return code(d.resetPayInfo()); }}},
        {QStringLiteral("TextLine"), {"s", [](TarvikDevice &d, Args &a) { return code(d.textLine(a.s(0))); }}},
        {QStringLiteral("AddExtraString"), {"s", [](TarvikDevice &d, Args &a) { return code(d.addExtraString(a.s(0))); }}},
        {QStringLiteral("AddExtraString2"), {"ss", [](TarvikDevice &d, Args &a) { return code(d.addExtraString2(a.s(0), a.s(1))); }}},
        {QStringLiteral("ClearExtraStrings"), {"", [](TarvikDevice &d, Args &) { return code(d.clearExtraStrings()); }}},
        {QStringLiteral("ClearExtraStrings2"), {"", [](TarvikDevice &d, Args &) { return code(d.clearExtraStrings2()); }}},
        {QStringLiteral("PrintReport"), {"i", [](TarvikDevice &d, Args &a) { return code(d.printReport(a.n(0))); }}},
        {QStringLiteral("TestPrinter"), {"i", [](TarvikDevice &d, Args &a) { return code(d.testPrinter(a.n(0))); }}},
        {QStringLiteral("TaxChainReport"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.taxChainReport(a.n(0), a.n(1))); }}},
        {QStringLiteral("TaxChainsReport"), {"", [](TarvikDevice &d, Args &) { return code(d.taxChainsReport()); }}},
        {QStringLiteral("EKLZPrintReportByNum"), {"iiii", [](TarvikDevice &d, Args &a) { return code(d.eklzReportByNum(a.n(0), a.i(1), a.i(2), a.n(3))); }}},
        {QStringLiteral("EKLZPrintReportByDate"), {"iitt", [](TarvikDevice &d, Args &a) { return code(d.eklzReportByDate(a.n(0), a.n(1), a.t(2), a.t(3))); }}},
        {QStringLiteral("SetDeviceOpt"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setDeviceOpt(a.n(0), a.n(1))); }}},
        {QStringLiteral("GetDeviceOpt"), {"i", [](TarvikDevice &d, Args &a) { return code(d.getDeviceOpt(a.n(0))); }}},
        {QStringLiteral("SetDriverOpt"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setDriverOpt(a.n(0), a.n(1))); }}},
        {QStringLiteral("GetDriverOpt"), {"i", [](TarvikDevice &d, Args &a) { return code(d.getDriverOpt(a.n(0))); }}},
        {QStringLiteral("SetPaperType"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setPaperType(a.n(0), a.n(1))); }}},
        {QStringLiteral("SetDate"), {"qqi", [](TarvikDevice &d, Args &a) { return code(d.setDate(a.s(0), a.s(1), a.n(2))); }}},
        {QStringLiteral("SetTime"), {"qqi", [](TarvikDevice &d, Args &a) { return code(d.setTime(a.s(0), a.s(1), a.n(2))); }}},
        {QStringLiteral("SetOrderHeader"), {"isi", [](TarvikDevice &d, Args &a) { return code(d.setOrderHeader(a.n(0), a.s(1), a.n(2))); }}},
        {QStringLiteral("GetTaxRate"), {"i", [](TarvikDevice &d, Args &a) { return code(d.getTaxRate(a.n(0))); }}},
        {QStringLiteral("SetTaxRate"), {"ii", [](TarvikDevice &d, Args &a) { return code(d.setTaxRate(a.n(0), a.n(1))); }}},
        {QStringLiteral("GetTaxChain"), {"i", [](TarvikDevice &d, Args &a) { return QVariant(d.getTaxChain(a.n(0))); }}},
        {QStringLiteral("SetTaxChain"), {"is", [](TarvikDevice &d, Args &a) { return code(d.setTaxChain(a.n(0), a.s(1))); }}},
        {QStringLiteral("SetPaymentMean"), {"isiiii", [](TarvikDevice &d, Args &a) { return code(d.setPaymentMean(a.n(0), a.s(1), a.n(2), a.n(3), a.n(4), a.n(5))); }}},
        {QStringLiteral("SetPrintDocumentMode"), {"iiiiii", [](TarvikDevice &d, Args &a) { return code(d.setPrintDocumentMode(a.n(0), a.n(1), a.n(2), a.n(3), a.n(4), a.n(5))); }}},
        {QStringLiteral("SetDescriptorText"), {"is", [](TarvikDevice &d, Args &a) { return code(d.setDescriptorText(a.n(0), a.s(1))); }}},
        {QStringLiteral("ProgramBarCode"), {"iiiiiiiis", [](TarvikDevice &d, Args &a) {
             return code(d.programBarCode(a.n(0), a.n(1), a.n(2), a.n(3), a.n(4), a.n(5), a.n(6), a.n(7), a.s(8)));
         }}},
        {QStringLiteral("ProgramBarCodeDirect"), {"s", [](TarvikDevice &d, Args &a) { return code(d.programBarCodeDirect(a.s(0))); }}},
        {QStringLiteral("LoadImage"), {"is", [](TarvikDevice &d, Args &a) { return code(d.loadImage(a.n(0), a.s(1))); }}},
        {QStringLiteral("LoadImages"), {"sss", [](TarvikDevice &d, Args &a) { return code(d.loadImages(a.s(0), a.s(1), a.s(2))); }}},
        {QStringLiteral("SetImage"), {"i", [](TarvikDevice &d, Args &a) { return code(d.setImage(a.n(0))); }}},
        {QStringLiteral("DeleteImage"), {"i", [](TarvikDevice &d, Args &a) { return code(d.deleteImage(a.n(0))); }}},
        {QStringLiteral("InitLineDisplay"), {"", [](TarvikDevice &d, Args &) { return code(d.initLineDisplay()); }}},
        {QStringLiteral("StringToLineDisplay"), {"s", [](TarvikDevice &d, Args &a) { return code(d.stringToLineDisplay(a.s(0))); }}},
        {QStringLiteral("StringToLineDisplayDirect"), {"s", [](TarvikDevice &d, Args &a) { return code(d.stringToLineDisplayDirect(a.s(0))); }}},
        {QStringLiteral("GetDeviceInfo"), {"i", [](TarvikDevice &d, Args &a) { return code(d.getDeviceInfo(a.n(0))); }}},
        {QStringLiteral("GetTextDeviceInfo"), {"i", [](TarvikDevice &d, Args &a) { return QVariant(d.getTextDeviceInfo(a.n(0))); }}},
        {QStringLiteral("GetDoubleDeviceInfo"), {"i", [](TarvikDevice &d, Args &a) { return QVariant(d.getDoubleDeviceInfo(a.n(0))); }}},
        {QStringLiteral("GetDocInfo"), {"i", [](TarvikDevice &d, Args &a) { return code(d.getDocInfo(a.n(0))); }}},
    };
    return ops;
}

bool isNumber(const QVariant &v)
{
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
    if (it == ops.constEnd())
        return std::nullopt;
    return QByteArray(it->signature);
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
    const QByteArray signature(it->signature);
    if (args.size() != signature.size()) {
        *error = QStringLiteral("%1: ожидается аргументов: %2, передано: %3")
                     .arg(operation)
                     .arg(signature.size())
                     .arg(args.size());
        return false;
    }
    Args a{args, {}, {}, {}, {}};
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
        default:
            break;
        }
    }
    *result = it->handler(m_device, a);
    if (outputs) {
        outputs->clear();
        for (int k = 0; k < signature.size(); ++k)
            if (signature.at(k) == 'o')
                outputs->append(k);
    }
    // The exchange as the serial line carries it: the operation and its arguments, the answer and what
    // the device wrote back.
    qsizetype request = operation.size();
    for (const QVariant &v : std::as_const(args))
        request += 1 + describe(v, false).size();
    qsizetype answer = describe(*result, false).size();
    for (int k = 0; k < signature.size(); ++k)
        if (signature.at(k) == 'o')
            answer += 1 + describe(args.at(k), false).size();
    m_device.takeDeviceTime(operation, request, answer);
    // The password never reaches a log, a card number only by its last four digits.
    if (m_device.isLogging()) {
        QStringList shown;
        for (int k = 0; k < args.size(); ++k) {
            if (operation == QStringLiteral("Tender2") && k == 2)
                shown << describe(CardNumber::masked(a.s(k)), false);
            else
                shown << describe(args.at(k), operation == QStringLiteral("SetPassword"));
        }
        m_device.logCall(operation, shown.join(QStringLiteral(", ")), describe(*result, false));
    }
    return true;
}
