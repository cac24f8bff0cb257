/*
 * Gives each state-value name a small integer id that stays the same for the whole process, and
 * builds the device's keys. Each numbered family (options, taxes, header lines, payment means,
 * descriptors, counters) builds its keys once into a table indexed by number, held in a
 * function-local static. Every key's constructor calls stateKeyId, so the cache spares commands
 * the mutex and the hash on each request. The make functions, optionDefault and descriptorDefault
 * give each key its factory value. clearedByZReport picks out, by name prefix, the stored values a
 * Z report resets.
 */
#include "StateKey.h"

#include <QHash>
#include <QMutex>
#include <QtGlobal>
#include <vector>

// Ids are handed out in the order names are first asked for, starting at 0, so they are dense but
// can differ between runs. Example: the first name gets 0 and a new name gets 1; asking for the
// first name again returns 0. The mutex serialises concurrent first requests so that no two names
// share an id.
int stateKeyId(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, int> ids;
    const QMutexLocker lock(&mutex);
    auto it = ids.constFind(name);
    if (it != ids.constEnd())
        return *it;
    const int id = static_cast<int>(ids.size());
    ids.insert(name, id);
    return id;
}

namespace Key {

namespace {

// The keys of a family by number, made once: commands ask for the same options, taxes and counters
// again and again. Numbers beyond the table are made when asked for.
template <typename K> class Family
{
public:
    // Builds keys 0..count-1 up front. Each caller holds its Family in a static local, which C++
    // initialises once, on first call.
    Family(int count, K (*make)(int)) : m_make(make)
    {
        for (int n = 0; n < count; ++n)
            m_keys.push_back(make(n));
    }
    // Numbers inside the table come from the cache. A negative or too-large number builds a new
    // key on every call, but that key still has the same id, because stateKeyId returns the
    // existing id for a known name. Example: option(200) builds "opt.200" each time.
    K operator()(int n) const
    {
        return n >= 0 && n < static_cast<int>(m_keys.size()) ? m_keys[static_cast<size_t>(n)] : m_make(n);
    }

private:
    std::vector<K> m_keys;
    K (*m_make)(int);
};

NumberKey makeDocTax(int group)
{
    return NumberKey(QStringLiteral("doc.tax%1").arg(group));
}

TextKey makeExtraDocData(int descriptor)
{
    return TextKey(QStringLiteral("xd.%1").arg(descriptor));
}

NumberKey makeOption(int n)
{
    return NumberKey(QStringLiteral("opt.%1").arg(n), optionDefault(n));
}

TextKey makeHeader(int line)
{
    return TextKey(QStringLiteral("hdr.%1").arg(line), line == 1 ? QStringLiteral("Tarvik 402") : QString());
}

NumberKey makeHeaderBold(int line)
{
    return NumberKey(QStringLiteral("hdrb.%1").arg(line));
}

NumberKey makeTaxRate(int n)
{
    // Rates are in hundredths of a per cent: rate 1 defaults to 1800 (18.00 %), rate 2 to 1000
    // (10.00 %), and every other rate to 0.
    return NumberKey(QStringLiteral("tax.%1").arg(n), n == 1 ? 1800 : (n == 2 ? 1000 : 0));
}

TextKey makeTaxChain(int n)
{
    return TextKey(
        QStringLiteral("chain.%1").arg(n),
        n == 1 ? QStringLiteral("a0000000000000000000")
               : (n == 2 ? QStringLiteral("b0000000000000000000") : QStringLiteral("00000000000000000000")));
}

TextKey makeMeanName(int mean)
{
    // qBound clamps the index so any mean number can reach the table: mean 0 takes the first name
    // and mean 9 the last. The key's own name still uses the real number.
    static const char16_t *defaults[] = {u"КАРТА 1", u"КАРТА 2", u"КАРТА 3", u"КАРТА 4",
                                         u"КАРТА 5", u"ЧЕК",     u"КРЕДИТ",  u"НАЛИЧНЫЕ РУБ."};
    return TextKey(QStringLiteral("pm.%1.name").arg(mean),
                   QString::fromUtf16(defaults[qBound(1, mean, 8) - 1]));
}

NumberKey makeMeanCard(int mean)
{
    // Means 1..5 default to card, and so does any number up to 5, including 0.
    return NumberKey(QStringLiteral("pm.%1.card").arg(mean), mean <= 5 ? 1 : 0);
}

NumberKey makeMeanCash(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.cash").arg(mean), mean == 8 ? 1 : 0);
}

NumberKey makeMeanDrawer(int mean)
{
    // Means 6, 8 and anything above 8 default to opening the drawer; mean 7 does not.
    return NumberKey(QStringLiteral("pm.%1.drawer").arg(mean), mean >= 6 && mean != 7 ? 1 : 0);
}

NumberKey makeMeanChange(int mean)
{
    return NumberKey(QStringLiteral("pm.%1.change").arg(mean), mean == 8 ? 1 : 0);
}

TextKey makeDescriptor(int n)
{
    return TextKey(QStringLiteral("desc.%1").arg(n), descriptorDefault(n));
}

NumberKey makeShiftCounter(int k)
{
    return NumberKey(QStringLiteral("sc.%1").arg(k));
}

NumberKey makeTotalCounter(int k)
{
    return NumberKey(QStringLiteral("tc.%1").arg(k));
}

NumberKey makeImagePicture(int n)
{
    return NumberKey(QStringLiteral("image.picture.%1").arg(n));
}

NumberKey makeSectionSales(int section)
{
    return NumberKey(QStringLiteral("ss.%1").arg(section));
}

} // namespace

NumberKey docTax(int group)
{
    // The table covers 0..8; any other group is built when asked for.
    static const Family<NumberKey> keys(9, makeDocTax);
    return keys(group);
}

TextKey extraDocData(int descriptor)
{
    static const Family<TextKey> keys(128, makeExtraDocData);
    return keys(descriptor);
}

NumberKey option(int n)
{
    static const Family<NumberKey> keys(128, makeOption);
    return keys(n);
}

NumberKey imagePicture(int n)
{
    static const Family<NumberKey> keys(256, makeImagePicture);
    return keys(n);
}

TextKey header(int line)
{
    static const Family<TextKey> keys(10, makeHeader);
    return keys(line);
}

NumberKey headerBold(int line)
{
    static const Family<NumberKey> keys(10, makeHeaderBold);
    return keys(line);
}

NumberKey taxRate(int n)
{
    static const Family<NumberKey> keys(10, makeTaxRate);
    return keys(n);
}

TextKey taxChain(int n)
{
    static const Family<TextKey> keys(10, makeTaxChain);
    return keys(n);
}

TextKey meanName(int mean)
{
    static const Family<TextKey> keys(10, makeMeanName);
    return keys(mean);
}

NumberKey meanCard(int mean)
{
    static const Family<NumberKey> keys(10, makeMeanCard);
    return keys(mean);
}

NumberKey meanCash(int mean)
{
    static const Family<NumberKey> keys(10, makeMeanCash);
    return keys(mean);
}

NumberKey meanDrawer(int mean)
{
    static const Family<NumberKey> keys(10, makeMeanDrawer);
    return keys(mean);
}

NumberKey meanChange(int mean)
{
    static const Family<NumberKey> keys(10, makeMeanChange);
    return keys(mean);
}

TextKey descriptor(int n)
{
    static const Family<TextKey> keys(128, makeDescriptor);
    return keys(n);
}

NumberKey shiftCounter(int k)
{
    static const Family<NumberKey> keys(64, makeShiftCounter);
    return keys(k);
}

NumberKey totalCounter(int k)
{
    static const Family<NumberKey> keys(64, makeTotalCounter);
    return keys(k);
}

NumberKey sectionSales(int section)
{
    static const Family<NumberKey> keys(100, makeSectionSales);
    return keys(section);
}

// Only the prefixes made by makeShiftCounter ("sc.") and makeSectionSales ("ss.") match. Total
// counters ("tc.") are never cleared.
bool clearedByZReport(const QString &name)
{
    return name.startsWith(QStringLiteral("sc.")) || name.startsWith(QStringLiteral("ss."));
}

int optionDefault(int option)
{
    // The options listed here default to 1, option 37 defaults to 24, and every other option to 0.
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
    // A descriptor number without a case here gets an empty default text.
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
