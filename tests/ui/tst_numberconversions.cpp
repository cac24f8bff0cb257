/*
 * Table-driven checks of NumberConversions, which turn field text into numbers and numbers into
 * display text. The wholeNumber and floating rows take the decimal separator from the default
 * locale. Whole numbers round half to even and come back empty for text that is not a number or
 * does not fit. The leading-number forms read only a number at the start of the text, with a full
 * stop as separator under either locale, and give zero when there is none. numberDisplay pads
 * non-negative values with a space where a minus would stand.
 */
#include "NumberConversions.h"

#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace NumberConversions;

// Lets std::optional values be QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(std::optional<qint32>)
Q_DECLARE_METATYPE(std::optional<qint16>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Expected result for text that is refused or whose number does not fit.
const auto none32 = std::optional<qint32>();
const auto none16 = std::optional<qint16>();
} // namespace

// Every window converts field text with these; the tables run under a comma-decimal (Russian) and a
// full-stop (English) locale.
class tst_NumberConversions : public QObject
{
    Q_OBJECT

private slots:
    void wholeNumber_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint32>>("whole32");
        QTest::addColumn<std::optional<qint16>>("whole16");

        // Half to even: 1,5 gives 2, 2,5 also gives 2, and 3,5 gives 4, unlike rounding half away
        // from zero.
        QTest::newRow("ru 1,5 to even 2")
            << u"ru_RU"_s << u"1,5"_s << std::optional<qint32>(2) << std::optional<qint16>(2);
        QTest::newRow("ru 2,5 to even 2")
            << u"ru_RU"_s << u"2,5"_s << std::optional<qint32>(2) << std::optional<qint16>(2);
        QTest::newRow("ru 3,5 to even 4")
            << u"ru_RU"_s << u"3,5"_s << std::optional<qint32>(4) << std::optional<qint16>(4);
        QTest::newRow("ru -2,5 to even -2")
            << u"ru_RU"_s << u"-2,5"_s << std::optional<qint32>(-2) << std::optional<qint16>(-2);
        QTest::newRow("ru 2,6 up") << u"ru_RU"_s << u"2,6"_s << std::optional<qint32>(3)
                                   << std::optional<qint16>(3);
        // Under ru_RU the full stop is no separator, so the whole text fails to parse and both
        // results are empty.
        QTest::newRow("ru full stop is not decimal") << u"ru_RU"_s << u"2.5"_s << none32 << none16;
        QTest::newRow("en 2.5 to even 2")
            << u"en_US"_s << u"2.5"_s << std::optional<qint32>(2) << std::optional<qint16>(2);
        QTest::newRow("en 3.5 to even 4")
            << u"en_US"_s << u"3.5"_s << std::optional<qint32>(4) << std::optional<qint16>(4);
        QTest::newRow("en -2.5") << u"en_US"_s << u"-2.5"_s << std::optional<qint32>(-2)
                                 << std::optional<qint16>(-2);
        QTest::newRow("en comma refused") << u"en_US"_s << u"1,5"_s << none32 << none16;
        // A leading blank is accepted, while trailing letters such as "7abc" refuse the whole
        // text.
        QTest::newRow("leading blank")
            << u"ru_RU"_s << u" 12"_s << std::optional<qint32>(12) << std::optional<qint16>(12);
        QTest::newRow("trailing letters") << u"ru_RU"_s << u"7abc"_s << none32 << none16;
        QTest::newRow("letters") << u"ru_RU"_s << u"abc"_s << none32 << none16;
        QTest::newRow("empty") << u"ru_RU"_s << QString() << none32 << none16;
        QTest::newRow("blanks") << u"ru_RU"_s << u"   "_s << none32 << none16;
        QTest::newRow("16-bit max") << u"en_US"_s << u"32767"_s << std::optional<qint32>(32767)
                                    << std::optional<qint16>(32767);
        // 32768 is one past qint16's maximum of 32767, so only the 32-bit form accepts it.
        QTest::newRow("beyond 16 bits") << u"en_US"_s << u"32768"_s << std::optional<qint32>(32768) << none16;
        QTest::newRow("16-bit min") << u"en_US"_s << u"-32768"_s << std::optional<qint32>(-32768)
                                    << std::optional<qint16>(-32768);
        QTest::newRow("32-bit max") << u"en_US"_s << u"2147483647"_s << std::optional<qint32>(2147483647)
                                    << none16;
        QTest::newRow("beyond 32 bits") << u"en_US"_s << u"2147483648"_s << none32 << none16;
        QTest::newRow("32-bit min") << u"en_US"_s << u"-2147483648"_s
                                    << std::optional<qint32>(-2147483647 - 1) << none16;
        // 2147483647.5 rounds half to even to 2147483648, one past qint32's maximum, so even the
        // 32-bit form refuses it.
        QTest::newRow("rounds past 32 bits") << u"en_US"_s << u"2147483647.5"_s << none32 << none16;
    }
    void wholeNumber()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(std::optional<qint32>, whole32);
        QFETCH(std::optional<qint16>, whole16);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(wholeNumber32(text), whole32);
        QCOMPARE(wholeNumber16(text), whole16);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<qint16>>("lead16");
        QTest::addColumn<std::optional<qint32>>("lead32");

        // The leading number stops at the comma under both locales, so "1,5" reads as 1.0.
        QTest::newRow("1,5 stops at comma")
            << u"1,5"_s << 1.0 << std::optional<qint16>(1) << std::optional<qint32>(1);
        QTest::newRow("2.5 half to even")
            << u"2.5"_s << 2.5 << std::optional<qint16>(2) << std::optional<qint32>(2);
        QTest::newRow("3.5 half to even")
            << u"3.5"_s << 3.5 << std::optional<qint16>(4) << std::optional<qint32>(4);
        QTest::newRow("-2.5") << u"-2.5"_s << -2.5 << std::optional<qint16>(-2) << std::optional<qint32>(-2);
        QTest::newRow("leading blank")
            << u" 12"_s << 12.0 << std::optional<qint16>(12) << std::optional<qint32>(12);
        QTest::newRow("trailing letters")
            << u"7abc"_s << 7.0 << std::optional<qint16>(7) << std::optional<qint32>(7);
        // With no leading number the value is 0.0 and both whole forms give 0, not an empty
        // result.
        QTest::newRow("letters") << u"abc"_s << 0.0 << std::optional<qint16>(0) << std::optional<qint32>(0);
        QTest::newRow("empty") << QString() << 0.0 << std::optional<qint16>(0) << std::optional<qint32>(0);
        // An exponent is read as part of the number: 1.5e2 is 150, and the trailing "x" is
        // ignored.
        QTest::newRow("exponent") << u"1.5e2x"_s << 150.0 << std::optional<qint16>(150)
                                  << std::optional<qint32>(150);
        QTest::newRow("beyond 16 bits") << u"40000"_s << 40000.0 << none16 << std::optional<qint32>(40000);
        // 3e9 exceeds both qint16 and qint32, so both whole forms are empty though the double is
        // still returned.
        QTest::newRow("beyond 32 bits") << u"3000000000"_s << 3e9 << none16 << none32;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(std::optional<qint16>, lead16);
        QFETCH(std::optional<qint32>, lead32);
        // Each row runs under both locales and must give the same results, showing the leading
        // number ignores the locale's separator.
        for (const char *name : {"ru_RU", "en_US"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            QCOMPARE(NumberConversions::leadingNumber(text), value);
            QCOMPARE(leadingNumber16(text), lead16);
            QCOMPARE(leadingNumber32(text), lead32);
        }
    }

    void floatingNumber_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("ru comma") << u"ru_RU"_s << u"1,5"_s << std::optional<double>(1.5);
        QTest::newRow("ru stop refused") << u"ru_RU"_s << u"2.5"_s << std::optional<double>();
        QTest::newRow("en stop") << u"en_US"_s << u"2.5"_s << std::optional<double>(2.5);
        QTest::newRow("negative") << u"ru_RU"_s << u"-2,5"_s << std::optional<double>(-2.5);
        QTest::newRow("blank") << u"ru_RU"_s << u" 12"_s << std::optional<double>(12);
        // Unlike leadingNumber, floating refuses text with trailing letters; only a leading blank
        // is tolerated.
        QTest::newRow("letters") << u"en_US"_s << u"7abc"_s << std::optional<double>();
        QTest::newRow("empty") << u"en_US"_s << QString() << std::optional<double>();
    }
    void floatingNumber()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(std::optional<double>, value);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(floating(text), value);
    }

    void numberDisplay_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // Non-negative values get a leading space, so " 5" lines up with "-5".
        QTest::newRow("zero") << qint64(0) << u" 0"_s;
        QTest::newRow("positive") << qint64(5) << u" 5"_s;
        QTest::newRow("negative") << qint64(-17) << u"-17"_s;
        // The 32-bit minimum must come out in full, with its sign and all ten digits.
        QTest::newRow("32-bit min") << qint64(-2147483648LL) << u"-2147483648"_s;
    }
    void numberDisplay()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(NumberConversions::numberDisplay(value), text);
    }
};

QTEST_GUILESS_MAIN(tst_NumberConversions)
#include "tst_numberconversions.moc"
