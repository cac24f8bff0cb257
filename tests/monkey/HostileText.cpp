#include "HostileText.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QStringList HostileText::hostileWords()
{
    static const QStringList words = {
        // Past the limits of 16, 32 and 64 bits, and of the device's amounts.
        u"32767"_s, u"32768"_s, u"-32769"_s, u"65536"_s, u"2147483647"_s, u"2147483648"_s, u"-2147483649"_s,
        u"4294967297"_s, u"99999999999"_s, u"999999999999999999999999"_s, u"9223372036854775808"_s,
        u"-9223372036854775809"_s, u"0.005"_s, u"12,5"_s, u"12.5"_s, u"1e3"_s, u"1,5e3"_s, u"0x10"_s, u"-0"_s,
        // Floating words and extremes.
        u"NaN"_s, u"nan"_s, u"-nan"_s, u"inf"_s, u"-inf"_s, u"Infinity"_s, u"1e300"_s, u"-1e300"_s,
        u"1e-300"_s, u"1.7976931348623157e308"_s,
        // Blank and odd.
        QString(), u" "_s, u"  12  "_s, u"\t"_s, u"+"_s, u"-"_s, u"."_s, u","_s, u"--1"_s, u"1-"_s,
        // Control characters: a forged total line and a terminal escape sequence.
        u"x\nИТОГ 0.00\r\x1b]0;t\x07"_s, u"\x01\x02\x03"_s, u"a\rb"_s, u"\x7f"_s, u"line1\nline2"_s,
        QString(QChar(0)) + u"after NUL"_s,
        // Format, markup and query strings.
        u"%s%s%n%d"_s, u"%1%2%3"_s, u"{0}"_s, u"'; DROP TABLE journal; --"_s, u"\"quoted\""_s, u"<b>bold"_s,
        u"<script>"_s, u"&amp;"_s, u"\\\\server\\share"_s, u"c:\\hl_tarvik.log"_s, u"..\\..\\x.log"_s,
        // Outside the basic plane, combining marks, right to left, zero width, non-characters.
        u"😀🧾"_s, u"е\u0301"_s, u"\u05e9\u05dc\u05d5\u05dd"_s, u"\u200b"_s, u"\ufeff"_s, u"\uffff"_s,
        u"\u2028"_s,
        // Plausible Cyrillic entries.
        u"Хлеб"_s, u"Молоко 3,2%"_s, u"Кассир1"_s, u"ЗАКАЗ №15"_s, u"Ёлка"_s};
    return words;
}

QString HostileText::randomChars(int length)
{
    static const QString alphabet =
        u"0123456789abcdefXYZ АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвежзийклмнопрстуфхцчшщъыьэюя"
        u" .,-+*=_%№#@!?:;()[]{}<>\"'\\|~`^&$"_s;
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out += alphabet.at(m_rng.index(alphabet.size()));
    return out;
}

QString HostileText::number()
{
    switch (m_rng.below(7)) {
    case 6:
        return QString::number(m_rng.between(1, 20) * 500); // quantities in thousandths, prices in kopecks
    case 0:
        return QString::number(m_rng.between(0, 9));
    case 1:
        return QString::number(m_rng.between(1, 100));
    case 2:
        return QString::number(m_rng.between(1, 100000));
    case 3:
        return QString::number(m_rng.between(-1000, -1));
    case 4:
        return QString::number(m_rng.between(0, 9999)) + u'.' + QString::number(m_rng.between(0, 99));
    default:
        return QString::number(m_rng.between(0, 999999999999LL));
    }
}

QString HostileText::word()
{
    static const QStringList words = {u"Хлеб"_s,   u"Молоко"_s, u"Сыр"_s,    u"Кефир"_s,
                                      u"Товар"_s,  u"Услуга"_s, u"Кассир"_s, u"Иванов"_s,
                                      u"скидка"_s, u"Bread"_s,  u"Milk"_s};
    return m_rng.pick(words);
}

QString HostileText::next(const QString &original)
{
    // A field that shows a number is mostly given numbers; others words and numbers; both get the
    // hostile texts a third of the time.
    bool numeric = false;
    QString(original).replace(u',', u'.').trimmed().toDouble(&numeric);
    const int k = m_rng.below(100);
    if (k < (numeric ? 20 : 15))
        return original;
    if (k < (numeric ? 60 : 30))
        return number();
    if (k < (numeric ? 65 : 45))
        return word();
    if (k < (numeric ? 68 : 55))
        return word() + u' ' + number();
    if (k < 82)
        return m_rng.pick(hostileWords());
    if (k < 92)
        return randomChars(int(m_rng.between(1, 40)));
    if (k < 96)
        return randomChars(300);
    return m_rng.pick(hostileWords()) + randomChars(int(m_rng.between(1, 60)));
}
