/*
 * Loads the simulator driver module as a shared library, resolves its six C entry points in
 * initTestCase and then reaches the module only through those function pointers. The module tests
 * create an object by ProgID, invoke named operations with an array of tarvik_value arguments,
 * check the returned code, the result and the outputs written back into that array, and release
 * the object. Every string the module hands out, as a result or as an output, goes back through
 * its free function. Two data-driven tests check AutomationDate and ContractValue directly, the
 * conversions that values crossing the contract go through.
 */
#include "AutomationDate.h"
#include "ContractValue.h"
#include "tarvik_driver.h"

#include <QLibrary>
#include <QLocale>
#include <QtTest>
#include <cstring>
#include <limits>

// Loads the built driver module the way a loader does and talks to it through the C contract only.
class TestSimulatorModule : public QObject
{
    Q_OBJECT

    QLibrary m_library{QStringLiteral(TARVIK_SIMULATOR_MODULE)};
    // Resolved by name in initTestCase; a missing symbol fails initTestCase, and QtTest then skips
    // the remaining tests instead of letting them call through a null pointer.
    tarvik_contract_version_fn m_version = nullptr;
    tarvik_create_fn m_create = nullptr;
    tarvik_release_fn m_release = nullptr;
    tarvik_invoke_fn m_invoke = nullptr;
    tarvik_last_error_fn m_lastError = nullptr;
    tarvik_free_string_fn m_free = nullptr;

    // Argument builders. Each starts from a value-initialised tarvik_value so unused members are
    // zero. i2, i4, r8 and str set by_ref so the module may write an output back into the value;
    // date leaves by_ref at zero and so is input only.
    static tarvik_value i2(int v)
    {
        tarvik_value x{};
        x.vt = TARVIK_VT_I2;
        x.by_ref = 1;
        // Truncates to 16 bits, so i2(70000) would carry 4464; the tests pass only small codes
        // here.
        x.u.i2 = static_cast<int16_t>(v);
        return x;
    }
    static tarvik_value i4(int v)
    {
        tarvik_value x{};
        x.vt = TARVIK_VT_I4;
        x.by_ref = 1;
        x.u.i4 = v;
        return x;
    }
    static tarvik_value r8(double v)
    {
        tarvik_value x{};
        x.vt = TARVIK_VT_R8;
        x.by_ref = 1;
        x.u.r8 = v;
        return x;
    }
    static tarvik_value date(double v)
    {
        tarvik_value x{};
        x.vt = TARVIK_VT_DATE;
        x.u.date = v;
        return x;
    }
    // The pointer is stored, not copied, so the buffer must outlive the invoke. When the module
    // writes a string output it replaces this pointer with one of its own, which the caller then
    // frees with m_free.
    static tarvik_value str(const char *s)
    {
        tarvik_value x{};
        x.vt = TARVIK_VT_BSTR;
        x.by_ref = 1;
        x.str = const_cast<char *>(s);
        return x;
    }
    // Calls and returns the whole-number result (the operation must dispatch).
    int call(void *o, const char *op, std::vector<tarvik_value> args = {})
    {
        tarvik_value result{};
        const int32_t r = m_invoke(o, op, args.data(), static_cast<int32_t>(args.size()), &result);
        if (r != 0)
            qWarning("%s: %s", op, m_lastError(o));
        // QCOMPARE returns from the function it is in on failure, which cannot compile in a
        // function returning int; inside the lambda the failure is recorded and call still goes on
        // to return u.i4.
        [&] { QCOMPARE(r, 0); }();
        // Callers of call read only u.i4, so a string result is given back to the module here
        // rather than leaked.
        if (result.vt == TARVIK_VT_BSTR)
            m_free(result.str);
        return result.u.i4;
    }

private slots:
    void initTestCase()
    {
        // Set before the module loads so every run uses the same default locale whatever the
        // machine's; the expected messages below are Russian text.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
        m_version =
            reinterpret_cast<tarvik_contract_version_fn>(m_library.resolve("tarvik_contract_version"));
        m_create = reinterpret_cast<tarvik_create_fn>(m_library.resolve("tarvik_create"));
        m_release = reinterpret_cast<tarvik_release_fn>(m_library.resolve("tarvik_release"));
        m_invoke = reinterpret_cast<tarvik_invoke_fn>(m_library.resolve("tarvik_invoke"));
        m_lastError = reinterpret_cast<tarvik_last_error_fn>(m_library.resolve("tarvik_last_error"));
        m_free = reinterpret_cast<tarvik_free_string_fn>(m_library.resolve("tarvik_free_string"));
        QVERIFY(m_version && m_create && m_release && m_invoke && m_lastError && m_free);
        // The module must report the same contract number this test was compiled against, or
        // nothing below can be trusted to mean the same thing.
        QCOMPARE(m_version(), TARVIK_DRIVER_CONTRACT);
    }

    void servesOnlyItsProgId()
    {
        // Any ProgID other than the module's own yields no object.
        QCOMPARE(m_create("Other.Driver.1"), nullptr);
        void *o = m_create(TARVIK_PROGID);
        QVERIFY(o);
        m_release(o);
    }

    void languageOutputsComeBackByReference()
    {
        void *o = m_create(TARVIK_PROGID);
        QVERIFY(o);
        QCOMPARE(call(o, "GetLanguagesCount"), 2);
        char empty[] = "";
        // Argument 0 picks the first language; the rest are outputs: two empty strings, an I4
        // preset to 0 and, at index 4, an I2, to see that the module writes an output in the
        // caller's type rather than its own.
        std::vector<tarvik_value> args{i4(1), str(empty), str(empty), i4(0), i2(0)};
        tarvik_value result{};
        QCOMPARE(m_invoke(o, "GetLanguage", args.data(), 5, &result), 0);
        QCOMPARE(result.vt, int(TARVIK_VT_I4));
        QCOMPARE(result.u.i4, 0);
        QCOMPARE(args[1].vt, int(TARVIK_VT_BSTR));
        // The pointer changed: the module wrote its own string instead of writing into the
        // caller's buffer, which is why both string outputs are freed with m_free below.
        QVERIFY(args[1].str != empty);
        QCOMPARE(QString::fromUtf8(args[1].str), QStringLiteral("Русский"));
        QCOMPARE(args[3].u.i4, 1049);
        QCOMPARE(args[4].vt, int(TARVIK_VT_I2)); // the caller's type is kept
        QCOMPARE(args[4].u.i2, int16_t(1));
        m_free(args[1].str);
        m_free(args[2].str);

        // The second language with an I4 at index 4; that output must come back as 0 where the
        // first language gave 1.
        std::vector<tarvik_value> english{i4(2), str(empty), str(empty), i4(0), i4(0)};
        QCOMPARE(m_invoke(o, "GetLanguage", english.data(), 5, &result), 0);
        QCOMPARE(QString::fromUtf8(english[1].str), QStringLiteral("English"));
        QCOMPARE(english[4].u.i4, 0);
        m_free(english[1].str);
        m_free(english[2].str);
        m_release(o);
    }

    void dispatchFailuresAreDescribed()
    {
        void *o = m_create(TARVIK_PROGID);
        char clerk[] = "Кассир1";
        char notNumber[] = "один";
        std::vector<tarvik_value> args{str(clerk), str(notNumber)};
        tarvik_value result{};
        // Argument 2 is text that is not a number, so dispatch fails and the message names the
        // operation and the argument's position counting from 1.
        QVERIFY(m_invoke(o, "StartSession", args.data(), 2, &result) != 0);
        QCOMPARE(QString::fromUtf8(m_lastError(o)),
                 QStringLiteral("StartSession: аргумент 2 должен быть числом"));
        // An unknown operation fails even with no arguments at all; a null argument array with
        // count 0 is accepted as input.
        QVERIFY(m_invoke(o, "NoSuchOperation", nullptr, 0, &result) != 0);
        QCOMPARE(QString::fromUtf8(m_lastError(o)), QStringLiteral("NoSuchOperation: неизвестная операция"));
        m_release(o);
    }

    void saleReceiptThroughTheContract()
    {
        void *o = m_create(TARVIK_PROGID);
        char password[] = TARVIK_DEFAULT_PASSWORD;
        QCOMPARE(call(o, "SetPassword", {str(password)}), 0);
        // Two startup options set before InitDevice, in the same order as ModuleDriver's users do
        // it in the panel tests.
        QCOMPARE(call(o, "SetStartupOpt", {i2(1), i4(1)}), 0);
        QCOMPARE(call(o, "SetStartupOpt", {i2(101), i4(1)}), 0);
        QCOMPARE(call(o, "InitDevice"), 0);
        // Info item 26 is read before the receipt so the check at the end can require exactly one
        // more.
        const int before = call(o, "GetDeviceInfo", {i2(26)});
        char clerk[] = "Кассир1";
        // StartSession is called only when info item 4 reads 0; otherwise the receipt starts at
        // once on the session already there.
        if (call(o, "GetDeviceInfo", {i2(4)}) == 0)
            QCOMPARE(call(o, "StartSession", {str(clerk), i4(1)}), 0);
        char order[] = "1";
        QCOMPARE(call(o, "StartDocument", {i4(1), i2(1), str(order), str(clerk)}), 0);
        char name[] = "Item1";
        QCOMPARE(call(o, "Item", {i4(1000), i4(100), str(name), i4(0)}), 0);
        // GetDocInfo 4 must read back 100, the second argument just given to Item.
        QCOMPARE(call(o, "GetDocInfo", {i2(4)}), 100);
        char none[] = "";
        // The tender amount goes as an R8 even though Item took I4 values; the two string
        // arguments are left empty.
        QCOMPARE(call(o, "Tender2", {r8(5000), i4(8), str(none), str(none)}), 0);
        QCOMPARE(call(o, "EndDocument"), 0);
        // Info item 102 must read 0 once EndDocument has returned; the panel tests see it read 1
        // while a receipt is still open.
        QCOMPARE(call(o, "GetDeviceInfo", {i2(102)}), 0);
        QCOMPARE(call(o, "GetDeviceInfo", {i2(26)}), before + 1);

        tarvik_value result{};
        std::vector<tarvik_value> n{i2(23)};
        // GetTextDeviceInfo returns a string result, not an output, so the result itself is freed;
        // the check only asks that the text ends in two decimal places.
        QCOMPARE(m_invoke(o, "GetTextDeviceInfo", n.data(), 1, &result), 0);
        QCOMPARE(result.vt, int(TARVIK_VT_BSTR));
        QVERIFY(QString::fromUtf8(result.str).endsWith(QStringLiteral(".00")));
        m_free(result.str);
        std::vector<tarvik_value> comment{i2(0)};
        QCOMPARE(m_invoke(o, "GetErrorComment", comment.data(), 1, &result), 0);
        QCOMPARE(QString::fromUtf8(result.str), QStringLiteral("Нет ошибок"));
        m_free(result.str);
        QCOMPARE(call(o, "DeinitDevice"), 0);
        m_release(o);
    }

    // A date no automation date can be is refused before it is converted, on any operation.
    void datesOutOfRangeAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("+Inf") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("-Inf") << -std::numeric_limits<double>::infinity() << false;
        QTest::newRow("1e300") << 1e300 << false;
        QTest::newRow("-1e300") << -1e300 << false;
        // 2958465 is the last day automationDatesConverted accepts, so 2958466 is one day past the
        // range.
        QTest::newRow("after 9999") << 2958466.0 << false;
        QTest::newRow("before 100") << -657435.0 << false;
        QTest::newRow("2 March 2026") << 46083.5 << true;
    }
    void datesOutOfRangeAreRefused()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        void *o = m_create(TARVIK_PROGID);
        QVERIFY(o);
        tarvik_value result{};
        // Only the third argument varies; the fourth is the fixed valid day 46083, so a refusal
        // can only come from the value under test.
        std::vector<tarvik_value> report{i2(1), i2(0), date(value), date(46083.0)};
        const int32_t r = m_invoke(o, "EKLZPrintReportByDate", report.data(), 4, &result);
        QCOMPARE(r == 0, accepted);
        if (!accepted)
            QVERIFY2(QString::fromUtf8(m_lastError(o)).contains(QStringLiteral("дата")), m_lastError(o));
        std::vector<tarvik_value> language{date(value)};
        const int32_t other = m_invoke(o, "SetLanguage", language.data(), 1, &result);
        QVERIFY(other != 0); // a date is not a language, and an impossible one is refused first
        // For an impossible date the message still speaks of the date, not of a wrong type, which
        // shows that the range check runs before SetLanguage looks at what it got.
        if (!accepted)
            QVERIFY2(QString::fromUtf8(m_lastError(o)).contains(QStringLiteral("дата")), m_lastError(o));
        m_release(o);
    }

    // An automation date's fraction is the time of day to the millisecond; one within half a millisecond
    // of midnight is the next day's start, never the start of its own day.
    void automationDatesConverted_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2026, 3, 2); // 46083
        QTest::newRow("midnight") << 46083.0 << QDateTime(day, QTime(0, 0));
        QTest::newRow("noon") << 46083.5 << QDateTime(day, QTime(12, 0));
        // 86399999/86400000 of a day is 23:59:59.999, the last whole millisecond of day 46083.
        QTest::newRow("last millisecond")
            << 46083.0 + 86399999.0 / 86400000.0 << QDateTime(day, QTime(23, 59, 59, 999));
        // 46083.99999999999 falls short of the next whole day by about 1e-11 of a day, under a
        // thousandth of a millisecond, so rounding to the millisecond carries it to the next
        // midnight.
        QTest::newRow("a hair before midnight")
            << 46083.99999999999 << QDateTime(day.addDays(1), QTime(0, 0));
        QTest::newRow("31 December 9999, last millisecond")
            << 2958465.0 + 86399999.0 / 86400000.0 << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    }
    void automationDatesConverted()
    {
        QFETCH(double, value);
        QFETCH(QDateTime, expected);
        QVERIFY(AutomationDate::isAutomationDate(value));
        QCOMPARE(AutomationDate::fromAutomationDate(value), expected);
        // The round trip through toAutomationDate must give back the same date and time,
        // millisecond included.
        QCOMPARE(AutomationDate::fromAutomationDate(AutomationDate::toAutomationDate(expected)), expected);
    }

    // Every Qt value the contract carries goes across in its own type and comes back unchanged; what it
    // cannot carry is refused; an output keeps the type its caller gave it, or takes the value's type
    // where the caller left it empty.
    void valuesCrossTheContract_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("vt");
        QTest::addColumn<int>("emptyOutputVt"); // the type an output left empty by its caller gets
        QTest::addColumn<int>("i2OutputBack");  // written back into an I2 output
        QTest::newRow("qint16") << QVariant::fromValue<qint16>(-7) << int(TARVIK_VT_I2) << int(TARVIK_VT_I2)
                                << -7;
        // Written back into an I2 output, 70000 is cut to 16 bits: 70000 − 65536 = 4464, the value
        // qint16(70000) gives.
        QTest::newRow("qint32") << QVariant::fromValue<qint32>(70000) << int(TARVIK_VT_I4)
                                << int(TARVIK_VT_I4) << int(qint16(70000));
        // A 64-bit number is refused, not narrowed behind its caller's back.
        QTest::newRow("qint64") << QVariant::fromValue<qint64>(-5) << int(TARVIK_VT_EMPTY)
                                << int(TARVIK_VT_EMPTY) << -5;
        // 2.5 comes back as 3 in an I2 output, so the write-back does not simply truncate.
        QTest::newRow("double") << QVariant(2.5) << int(TARVIK_VT_R8) << int(TARVIK_VT_R8) << 3;
        QTest::newRow("true") << QVariant(true) << int(TARVIK_VT_BOOL) << int(TARVIK_VT_BOOL) << 1;
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 3, 2), QTime(12, 0))) << int(TARVIK_VT_DATE)
                              << int(TARVIK_VT_DATE) << 0;
        QTest::newRow("text") << QVariant(QStringLiteral("Кассир")) << int(TARVIK_VT_BSTR)
                              << int(TARVIK_VT_BSTR) << 0;
        QTest::newRow("nothing") << QVariant() << int(TARVIK_VT_EMPTY) << int(TARVIK_VT_EMPTY) << 0;
        QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("x")}) << int(TARVIK_VT_EMPTY)
                                << int(TARVIK_VT_EMPTY) << 0;
    }
    void valuesCrossTheContract()
    {
        QFETCH(QVariant, value);
        QFETCH(int, vt);
        QFETCH(int, emptyOutputVt);
        QFETCH(int, i2OutputBack);
        // Strings made by this copier come from strdup, so they are released with std::free below,
        // not with the module's free function.
        auto copy = [](const QString &s) -> char * { return strdup(s.toUtf8().constData()); };

        QCOMPARE(ContractValue::typeFor(value), vt);
        tarvik_value v{};
        ContractValue::write(v, ContractValue::typeFor(value), value, copy);
        QCOMPARE(v.vt, vt);
        const QVariant back = ContractValue::toVariant(v);
        if (vt == TARVIK_VT_EMPTY) {
            QVERIFY(!back.isValid());
        } else {
            // Compared by text and by type id, so a value that came back as a different Qt type
            // with the same text still fails.
            QCOMPARE(back.toString(), value.toString());
            QCOMPARE(back.typeId(), value.typeId());
        }
        if (vt == TARVIK_VT_BOOL)
            QCOMPARE(v.u.boolean, -1); // true as automation writes it
        if (v.vt == TARVIK_VT_BSTR)
            std::free(v.str);

        // An output the caller left EMPTY but marked by_ref takes the type of the value written
        // into it.
        tarvik_value empty{};
        empty.by_ref = 1;
        ContractValue::writeBack(empty, value, copy);
        QCOMPARE(empty.vt, emptyOutputVt);
        if (empty.vt == TARVIK_VT_BSTR) {
            QCOMPARE(QString::fromUtf8(empty.str), value.toString());
            std::free(empty.str);
        }

        // An I2 output preset to 99, to see that the write-back keeps the I2 type and stores the
        // converted number.
        tarvik_value shortOutput = i2(99);
        // Only values that convert to int and are not text, dates or invalid are written into the
        // I2 output; the rows give i2OutputBack 0 for the rest, and it is never checked for them.
        if (value.canConvert<int>() && value.typeId() != QMetaType::QString && value.isValid() &&
            value.typeId() != QMetaType::QDateTime) {
            ContractValue::writeBack(shortOutput, value, copy);
            QCOMPARE(shortOutput.vt, int(TARVIK_VT_I2));
            QCOMPARE(int(shortOutput.u.i2), i2OutputBack);
        }
    }

    // A released or made-up handle gets a dispatch failure, never the memory it once named.
    void unknownHandlesAreRefused()
    {
        void *o = m_create(TARVIK_PROGID);
        QVERIFY(o);
        QCOMPARE(call(o, "GetLanguagesCount"), 2);
        m_release(o);
        tarvik_value result{};
        // After release the stale handle is refused, and the message for it mentions the object.
        QVERIFY(m_invoke(o, "GetLanguagesCount", nullptr, 0, &result) != 0);
        QVERIFY(QString::fromUtf8(m_lastError(o)).contains(QStringLiteral("объект")));
        m_release(o); // released twice: nothing happens

        // A zeroed buffer on the stack serves as a handle the module never made; invoking on it
        // must fail and releasing it must do nothing.
        long long notAnObject[8] = {};
        QVERIFY(m_invoke(notAnObject, "GetLanguagesCount", nullptr, 0, &result) != 0);
        QVERIFY(QString::fromUtf8(m_lastError(notAnObject)).contains(QStringLiteral("объект")));
        m_release(notAnObject);
        // A null handle is refused like any unknown one.
        QVERIFY(m_invoke(nullptr, "GetLanguagesCount", nullptr, 0, &result) != 0);

        void *other = m_create(TARVIK_PROGID); // a new object does not answer to the old handle
        QVERIFY(other && other != o);
        // The old handle stays refused even now that a live object exists beside it.
        QVERIFY(m_invoke(o, "GetLanguagesCount", nullptr, 0, &result) != 0);
        QCOMPARE(call(other, "GetLanguagesCount"), 2);
        m_release(other);
    }
};

// A test main without a GUI application; the module needs none.
QTEST_GUILESS_MAIN(TestSimulatorModule)
#include "tst_simulatormodule.moc"
