#include "DeviceContext.h"
#include "FormExtraDocData.h"
#include "Indicator.h"
#include "SimulatorModels.h"
#include "dlgInfo.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

QString text(QWidget *w, const QString &name)
{
    auto *edit = w->findChild<QLineEdit *>(name);
    return edit ? edit->text() : u"<no field %1>"_s.arg(name);
}

void type(QWidget *w, const QString &name, const QString &value)
{
    w->findChild<QLineEdit *>(name)->setText(value);
}

void click(QWidget *w, const QString &name)
{
    QTest::mouseClick(w->findChild<QPushButton *>(name), Qt::LeftButton);
}

// The colours of the eight indicators, 0 to 7.
QList<QColor> indicators(QWidget *w)
{
    QList<QColor> out;
    for (int i = 0; i < 8; ++i)
        out << w->findChild<Indicator *>(u"PicStatus_%1"_s.arg(i))->color();
    return out;
}

} // namespace

// The device information and extra document data windows on the simulated registrar, loaded through
// the driver binding: what the windows write is kept by the device and printed where the registrar
// prints it, and what they read follows the device's state.
class tst_InfoSimulator : public QObject
{
    Q_OBJECT

    SimulatorModels m_models;

    std::shared_ptr<Driver> registrar(int major) { return m_models.registrar(major); }
    std::shared_ptr<Driver> connect() { return m_models.connect(); }
    QString tape() const { return m_models.tape(); }

    // Opens a sale receipt as the main window does (the stored document data first), cancels it, and
    // returns what the registrar printed for it.
    QString receipt(Driver &driver, const DeviceContext &context)
    {
        const int printed = int(tape().size());
        const DocumentDataStore &s = context.documentData;
        const int major = context.version.m_MajorVersion;
        if (major == 3)
            [&] {
                QCOMPARE(driver.call(u"SetExtraDocData"_s, s.m_lValDesc42, s.m_lValDesc81, s.m_lValDesc82,
                                     s.m_sValDesc80),
                         0);
            }();
        else if (major >= 4)
            [&] {
                QCOMPARE(driver.call(u"SetExtraDocData2"_s, s.m_sValDesc42, s.m_sValDesc81, s.m_sValDesc82,
                                     s.m_sValDesc80),
                         0);
            }();
        const int started = driver.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s);
        const int cancelled = driver.call(u"CancelDocument"_s);
        if (started != 0 || cancelled != 0)
            return u"<StartDocument %1, CancelDocument %2>"_s.arg(started).arg(cancelled);
        return tape().mid(printed);
    }

    static void openShift(Driver &driver)
    {
        QCOMPARE(driver.call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
    }

    // Applies the window's boxes and checks that the registrar took everything.
    static void apply(FormExtraDocData &w)
    {
        click(&w, u"cmdApply"_s);
        QCOMPARE(text(&w, u"StatusText"_s), u"Статус: Нет ошибок"_s);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        m_models.init();
    }

    // From version 5 the window shows the registrar's own descriptor texts; the texts applied are kept
    // by the registrar, shown at the next opening, and label the document data on the next document.
    void descriptorsKeptAndPrinted()
    {
        {
            auto driver = registrar(6);
            DeviceContext context(driver, ModelVersion::read(*driver));
            openShift(*driver);
            FormExtraDocData w(context);
            w.show();
            QCOMPARE(text(&w, u"TxtDesc80"_s), u"ПОКУПАТЕЛЬ"_s);
            QCOMPARE(text(&w, u"TxtDesc81"_s), u"КАРТА"_s);
            QCOMPARE(text(&w, u"TxtDesc82"_s), u"ДОКУМЕНТ"_s);
            QCOMPARE(context.documentData.m_sDesc80, u"ПОКУПАТЕЛЬ"_s);
            type(&w, u"TxtDesc80"_s, u"КЛИЕНТ"_s);
            apply(w);
            QCOMPARE(context.documentData.m_sDesc80, u"КЛИЕНТ"_s);
            driver->call(u"DeinitDevice"_s); // the program ends
        }
        // The next run of the program reads the registrar's text back.
        auto driver = connect();
        DeviceContext context(driver, ModelVersion::read(*driver));
        FormExtraDocData w(context);
        w.show();
        QCOMPARE(text(&w, u"TxtDesc80"_s), u"КЛИЕНТ"_s);
        QCOMPARE(text(&w, u"TxtDesc81"_s), u"КАРТА"_s);
        type(&w, u"TxtValDesc80"_s, u"Иванов И.И."_s);
        type(&w, u"TxtValDesc81"_s, u"1234-5678"_s);
        click(&w, u"cmdApply"_s); // the descriptors are as the registrar has them: only the data is stored
        QCOMPARE(text(&w, u"StatusText"_s), QString());
        QCOMPARE(context.documentData.m_sValDesc80, u"Иванов И.И."_s);
        QCOMPARE(context.documentData.m_sValDesc81, u"1234-5678"_s);

        const QString printed = receipt(*driver, context);
        QVERIFY2(printed.contains(QRegularExpression(u"КЛИЕНТ +Иванов И.И."_s)), qPrintable(printed));
        QVERIFY2(printed.contains(QRegularExpression(u"КАРТА +1234-5678"_s)), qPrintable(printed));
    }

    // The extra lines are kept by the registrar and printed at the start of the next receipt; emptied,
    // they are cleared.
    void extraLinesPrintedAtStartOfReceipt()
    {
        {
            auto driver = registrar(4);
            DeviceContext context(driver, ModelVersion::read(*driver));
            openShift(*driver);
            FormExtraDocData w(context);
            w.show();
            w.findChild<QPlainTextEdit *>(u"TxtExtraStrings"_s)
                ->setPlainText(u"Добро пожаловать!\nСкидки по средам"_s);
            apply(w);
            driver->call(u"DeinitDevice"_s); // the program ends; the registrar keeps the lines
        }
        auto driver = connect();
        DeviceContext context(driver, ModelVersion::read(*driver));
        QString printed = receipt(*driver, context);
        const qsizetype first = printed.indexOf(u"Добро пожаловать!"_s);
        const qsizetype second = printed.indexOf(u"Скидки по средам"_s);
        QVERIFY2(first >= 0 && second > first, qPrintable(printed));
        // At the start: before the receipt's own lines (taxpayer number, date and number, cashier).
        QVERIFY2(second < printed.indexOf(u"ИНН"_s), qPrintable(printed));
        QVERIFY2(second < printed.indexOf(u"КАССИР"_s), qPrintable(printed));

        // This run's window has sent nothing yet: a text sent and then removed clears the lines.
        FormExtraDocData w(context);
        w.show();
        auto *box = w.findChild<QPlainTextEdit *>(u"TxtExtraStrings"_s);
        QCOMPARE(box->toPlainText(), QString());
        box->setPlainText(u"Временно"_s);
        apply(w);
        box->clear();
        apply(w);
        printed = receipt(*driver, context);
        QVERIFY2(!printed.contains(u"Добро пожаловать!"_s), qPrintable(printed));
        QVERIFY2(!printed.contains(u"Временно"_s), qPrintable(printed));
    }

    // The window sends extra lines of up to 80 characters, the most the registrar takes; the registrar
    // prints them on its 48-column paper.
    void longExtraLineWithinThePaper()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        openShift(*driver);
        FormExtraDocData w(context);
        w.show();
        const QString line = u"Сегодня скидка 10 процентов на всю молочную продукцию и свежую выпечку!!"_s;
        QVERIFY(line.size() > 48 && line.size() <= 80);
        w.findChild<QPlainTextEdit *>(u"TxtExtraStrings"_s)->setPlainText(line);
        apply(w);

        const QString printed = receipt(*driver, context);
        QString joined = printed;
        QVERIFY2(joined.remove(u'\n').contains(line), qPrintable(printed));
        qsizetype widest = 0;
        for (const QString &l : printed.split(u'\n'))
            widest = qMax(widest, l.size());
        QVERIFY2(widest <= 48, qPrintable(printed));
    }

    // Version 3: the document data goes as numbers, under the descriptor texts applied in the window.
    void version3DocumentData()
    {
        auto driver = registrar(3);
        DeviceContext context(driver, ModelVersion::read(*driver));
        openShift(*driver);
        FormExtraDocData w(context);
        w.show();
        QCOMPARE(text(&w, u"TxtDesc42"_s), QString()); // this model does not report its texts
        type(&w, u"TxtDesc42"_s, u"НОМЕР ЗАКАЗА"_s);
        type(&w, u"TxtValDesc42"_s, u"12,5"_s);
        type(&w, u"TxtValDesc80"_s, u"Петров"_s);
        apply(w);
        QCOMPARE(context.documentData.m_lValDesc42, 12);

        const QString printed = receipt(*driver, context);
        QVERIFY2(printed.contains(QRegularExpression(u"НОМЕР ЗАКАЗА +12\n"_s)), qPrintable(printed));
        QVERIFY2(printed.contains(QRegularExpression(u"ПОКУПАТЕЛЬ +Петров"_s)), qPrintable(printed));
    }

    // The indicators show the device's state: the printers ready and in order, the drawer open after
    // "Открытие ящика", paper near its end when that fault is injected.
    void indicatorsFollowTheDevice()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        {
            FormExtraDocData w(context);
            w.show();
            QCOMPARE(indicators(&w), (QList<QColor>{kRed, kRed, kGrey, kGrey, kRed, kRed, kGrey, kGrey}));
        }
        // "Открытие ящика" of the main window.
        QCOMPARE(driver->call(u"SetClerk"_s, u"Кассир1"_s), 0);
        QCOMPARE(driver->call(u"OpenDrawer"_s), 0);
        {
            FormExtraDocData w(context);
            w.show();
            QCOMPARE(indicators(&w).value(2), kRed);
        }
        m_models.setSetting(u"FaultPaperNearEnd"_s, RegistryValue::dwordValue(1));
        {
            FormExtraDocData w(context);
            w.show();
            QCOMPARE(indicators(&w).value(7), kRed);
            QCOMPARE(indicators(&w).value(0), kRed); // near the end the printer still prints
        }
    }

    // The information window reads the registrar's texts, its descriptors and its messages by number.
    void deviceInformation()
    {
        auto driver = registrar(6);
        DeviceContext context(driver, ModelVersion::read(*driver));
        dlgInfo w(context);
        w.show();
        auto *list = w.findChild<QTreeWidget *>(u"lvTextInfo"_s);
        QCOMPARE(list->topLevelItemCount(), 9);
        QCOMPARE(list->topLevelItem(0)->text(1), u"40200017"_s);
        QCOMPARE(list->topLevelItem(4)->text(1), u"Tarvik 402TK 6.0"_s);
        type(&w, u"txtDescriptorNum"_s, u"80"_s);
        click(&w, u"cmdGetDescriptorValue"_s);
        QCOMPARE(text(&w, u"txtDescriptorValue"_s), u"ПОКУПАТЕЛЬ"_s);
        type(&w, u"txtMessageNum"_s, u"0"_s);
        click(&w, u"cmdGetMessageValue"_s);
        QCOMPARE(text(&w, u"txtMessageValue"_s), u"Нет ошибок"_s);
        QCOMPARE(text(&w, u"StatusText"_s), QString());
    }
};

QTEST_MAIN(tst_InfoSimulator)
#include "tst_infosimulator.moc"
