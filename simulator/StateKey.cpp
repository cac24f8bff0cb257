#include "StateKey.h"

#include <QtGlobal>

namespace Key {

NumberKey docTax(int group)
{
    return NumberKey(QStringLiteral("doc.tax%1").arg(group));
}

TextKey extraDocData(int descriptor)
{
    return TextKey(QStringLiteral("xd.%1").arg(descriptor));
}

NumberKey option(int n)
{
    return NumberKey(QStringLiteral("opt.%1").arg(n), optionDefault(n));
}

TextKey header(int line)
{
    return TextKey(QStringLiteral("hdr.%1").arg(line), line == 1 ? QStringLiteral("Tarvik 402") : QString());
}

NumberKey headerBold(int line)
{
    return NumberKey(QStringLiteral("hdrb.%1").arg(line));
}

NumberKey taxRate(int n)
{
    return NumberKey(QStringLiteral("tax.%1").arg(n), n == 1 ? 1800 : (n == 2 ? 1000 : 0));
}

TextKey taxChain(int n)
{
    return TextKey(
        QStringLiteral("chain.%1").arg(n),
        n == 1 ? QStringLiteral("a0000000000000000000")
               : (n == 2 ? QStringLiteral("b0000000000000000000") : QStringLiteral("00000000000000000000")));
}

TextKey meanName(int mean)
{
    static const char16_t *defaults[] = {u"КАРТА 1", u"КАРТА 2", u"КАРТА 3", u"КАРТА 4",
                                         u"КАРТА 5", u"ЧЕК",     u"КРЕДИТ",  u"НАЛИЧНЫЕ РУБ."};
    return TextKey(QStringLiteral("pm.%1.name").arg(mean),
                   QString::fromUtf16(defaults[qBound(1, mean, 8) - 1]));
}

NumberKey meanCard(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.card").arg(mean), mean <= 5 ? 1 : 0);
}

NumberKey meanCash(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.cash").arg(mean), mean == 8 ? 1 : 0);
}

NumberKey meanDrawer(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.drawer").arg(mean), mean >= 6 && mean != 7 ? 1 : 0);
}

NumberKey meanChange(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.change").arg(mean), mean == 8 ? 1 : 0);
}

TextKey descriptor(int n)
{
    return TextKey(QStringLiteral("desc.%1").arg(n), descriptorDefault(n));
}

NumberKey shiftCounter(int k)
{
    return NumberKey(QStringLiteral("sc.%1").arg(k));
}

NumberKey totalCounter(int k)
{
    return NumberKey(QStringLiteral("tc.%1").arg(k));
}

NumberKey sectionSales(int section)
{
    return NumberKey(QStringLiteral("ss.%1").arg(section));
}

bool clearedByZReport(const QString &name)
{
    return name.startsWith(QStringLiteral("sc.")) || name.startsWith(QStringLiteral("ss."));
}

int optionDefault(int option)
{
    switch (option) {
    case 4:
    case 8:
    case 10:
    case 11:
    case 13:
    case 14:
    case 25:
    case 26:
    case 28:
    case 29:
    case 43:
    case 44:
    case 46:
    case 47:
        return 1;
    case 23:
        return 1;
    case 37:
        return 24;
    default:
        return 0;
    }
}

QString descriptorDefault(int n)
{
    switch (n) {
    case 0:
        return QStringLiteral("ККМ");
    case 1:
        return QStringLiteral("ИНН");
    case 2:
        return QStringLiteral("ЗАВ. N");
    case 3:
        return QStringLiteral("ЭКЛЗ");
    case 4:
        return QStringLiteral("КПК");
    case 5:
        return QStringLiteral("ИТОГ");
    case 6:
        return QStringLiteral("СДАЧА");
    case 7:
        return QStringLiteral("НАЛИЧНЫМИ");
    case 8:
        return QStringLiteral("КАССИР");
    case 9:
        return QStringLiteral("ЧЕК");
    case 10:
        return QStringLiteral("СМЕНА");
    case 11:
        return QStringLiteral("СКИДКА");
    case 12:
        return QStringLiteral("НАЦЕНКА");
    case 13:
        return QStringLiteral("СТОРНО");
    case 14:
        return QStringLiteral("ОТДЕЛ");
    case 42:
        return QStringLiteral("ЗАКАЗ");
    case 80:
        return QStringLiteral("ПОКУПАТЕЛЬ");
    case 81:
        return QStringLiteral("КАРТА");
    case 82:
        return QStringLiteral("ДОКУМЕНТ");
    default:
        return QString();
    }
}

} // namespace Key
