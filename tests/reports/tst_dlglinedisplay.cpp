/*
 * Tests the dlgLineDisplay window through WindowFixture's recording driver. Showing the window
 * reads device options 40 and 41, in that order, into the Birch/Epson radio pair and the lock box,
 * and it does this only once. Each command button sends one display call followed by
 * GetErrorComment. The lock box writes option 41 on every change, while choosing a protocol radio
 * sends nothing until cmdSetProtocol writes option 40 from the checked button's id. A failure
 * thrown by the driver shows "Ошибка:" with its text in the status and leaves the window open.
 */
#include "Captions.h"
#include "WindowChecks.h"
#include "WindowFixture.h"
#include "dlgLineDisplay.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The index is both the name suffix and the button's id in the opLineDisplayProtocol group.
QRadioButton *protocol(QWidget *w, int index)
{
    return w->findChild<QRadioButton *>(u"opLineDisplayProtocol_%1"_s.arg(index));
}

QCheckBox *lockBox(QWidget *w)
{
    return w->findChild<QCheckBox *>(u"cbLockLineDisplay"_s);
}

// The only calls expected from showing the window, in this order; the whole driver log is compared
// against it.
const QStringList kLoad = {u"GetDeviceOpt(40:short)"_s, u"GetDeviceOpt(41:short)"_s};

} // namespace

class tst_dlgLineDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void window()
    {
        WindowFixture f(4, 3);
        dlgLineDisplay w(f.context);
        QCOMPARE(w.objectName(), u"dlgLineDisplay"_s);
        QCOMPARE(w.windowTitle(), u"Табло"_s);
        const QList<std::pair<QString, QString>> captions = {
            {u"cmdInit"_s, u"Инициализация"_s},
            {u"cmdString"_s, u"Показать строку"_s},
            {u"cmdDataDirect"_s, u"Послать строку данных"_s},
            {u"cmdSetProtocol"_s, u"Установить"_s},
            {u"cbLockLineDisplay"_s, u"Заблокировать"_s},
            {u"CancelButton"_s, u"Закрыть"_s},
            {u"opLineDisplayProtocol_0"_s, u"Birch"_s},
            {u"opLineDisplayProtocol_1"_s, u"Epson"_s},
            {u"Frame1"_s, u"Протокол табло покупателя"_s},
        };
        QCOMPARE(wrongCaptions(&w, captions), QStringList());
        auto *frame = w.findChild<QGroupBox *>(u"Frame1"_s);
        // Both radios and the set button sit inside Frame1.
        QVERIFY(frame->isAncestorOf(protocol(&w, 0)));
        QVERIFY(frame->isAncestorOf(protocol(&w, 1)));
        QVERIFY(frame->isAncestorOf(w.findChild<QPushButton *>(u"cmdSetProtocol"_s)));
        auto *group = w.findChild<QButtonGroup *>(u"opLineDisplayProtocol"_s);
        QVERIFY(group);
        QCOMPARE(group->id(protocol(&w, 0)), 0);
        QCOMPARE(group->id(protocol(&w, 1)), 1);
        for (const QString &field : {u"txtMsg"_s, u"txtData"_s}) {
            QCOMPARE(WindowFixture::text(&w, field), QString());
            // Both text fields start empty and accept at most 40 characters.
            QCOMPARE(w.findChild<QLineEdit *>(field)->maxLength(), 40);
        }
        QCOMPARE(WindowFixture::labelOf(&w, u"txtMsg"_s), u"Строка"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"txtData"_s), u"Строка данных"_s);
        QCOMPARE(WindowFixture::labelOf(&w, u"StatusText"_s), u"Статус"_s);
        // Construction makes no driver calls; the options are read when the window is shown.
        QVERIFY(f.driver->calls().isEmpty());
    }

    void load_data()
    {
        QTest::addColumn<QVariant>("option40");
        QTest::addColumn<QVariant>("option41");
        QTest::addColumn<bool>("epson");
        QTest::addColumn<bool>("locked");
        // Option 40 reads 0 as Birch, and every other value tried (1, 2, -1) as Epson; the lock is
        // on only for 1. 16-bit values are read the same as int values.
        QTest::newRow("Birch, unlocked") << QVariant(0) << QVariant(0) << false << false;
        QTest::newRow("Epson, locked") << QVariant(1) << QVariant(1) << true << true;
        QTest::newRow("16-bit values")
            << QVariant::fromValue(qint16(1)) << QVariant::fromValue(qint16(1)) << true << true;
        QTest::newRow("2 is Epson") << QVariant(2) << QVariant(0) << true << false;
        QTest::newRow("-1 is Epson") << QVariant(-1) << QVariant(0) << true << false;
        QTest::newRow("lock 2 is not locked") << QVariant(0) << QVariant(2) << false << false;
        QTest::newRow("lock -1 is not locked") << QVariant(0) << QVariant(-1) << false << false;
    }
    void load()
    {
        QFETCH(QVariant, option40);
        QFETCH(QVariant, option41);
        QFETCH(bool, epson);
        QFETCH(bool, locked);
        WindowFixture f(4, 3);
        f.driver->setResultFor(u"GetDeviceOpt"_s, qint16(40), option40);
        f.driver->setResultFor(u"GetDeviceOpt"_s, qint16(41), option41);
        dlgLineDisplay w(f.context);
        w.show();
        // Setting the box at load writes nothing back.
        QCOMPARE(f.driver->described(), kLoad);
        QCOMPARE(protocol(&w, 1)->isChecked(), epson);
        QCOMPARE(protocol(&w, 0)->isChecked(), !epson);
        QCOMPARE(lockBox(&w)->isChecked(), locked);
        QCOMPARE(WindowFixture::status(&w), QString());
        w.hide();
        w.show();
        // Showing again reads nothing more, so the count stays at the two load calls.
        QCOMPARE(f.driver->calls().size(), 2);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("protocolChosen");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("progress");
        QTest::newRow("init") << u"cmdInit"_s << QString() << QString() << 0 << u"InitLineDisplay()"_s
                              << u"Инициализация табло..."_s;
        QTest::newRow("line") << u"cmdString"_s << u"Итого: 12.50"_s << u"x"_s << 0
                              << u"StringToLineDisplay(Итого: 12.50:QString)"_s
                              << u"Показ строки на табло..."_s;
        // The text is sent exactly as typed, leading, inner and trailing spaces included.
        QTest::newRow("line as typed")
            << u"cmdString"_s << u"  два  пробела "_s << QString() << 0
            << u"StringToLineDisplay(  два  пробела :QString)"_s << u"Показ строки на табло..."_s;
        QTest::newRow("empty line") << u"cmdString"_s << QString() << u"x"_s << 0
                                    << u"StringToLineDisplay(:QString)"_s << u"Показ строки на табло..."_s;
        // The "c" of this progress text is the Latin letter.
        const QString sending = u"По\u0063ылка строки данных на табло..."_s;
        QTest::newRow("data") << u"cmdDataDirect"_s << u"x"_s << u" 1B 40 01 "_s << 0
                              << u"StringToLineDisplayDirect( 1B 40 01 :QString)"_s << sending;
        QTest::newRow("empty data") << u"cmdDataDirect"_s << u"x"_s << QString() << 0
                                    << u"StringToLineDisplayDirect(:QString)"_s << sending;
        QTest::newRow("Birch") << u"cmdSetProtocol"_s << QString() << QString() << 0
                               << u"SetDeviceOpt(40:short, 0:short)"_s
                               << u"Установка протокола табло покупателя..."_s;
        QTest::newRow("Epson") << u"cmdSetProtocol"_s << QString() << QString() << 1
                               << u"SetDeviceOpt(40:short, 1:short)"_s
                               << u"Установка протокола табло покупателя..."_s;
    }
    void commands()
    {
        QFETCH(QString, control);
        QFETCH(QString, msg);
        QFETCH(QString, data);
        QFETCH(int, protocolChosen);
        QFETCH(QString, call);
        QFETCH(QString, progress);
        WindowFixture f(4, 3);
        // Only the protocol rows call SetDeviceOpt; a result of 0 gives the status "Статус: Код
        // 0".
        f.driver->setResult(u"SetDeviceOpt"_s, 0);
        dlgLineDisplay w(f.context);
        w.show();
        WindowFixture::type(&w, u"txtMsg"_s, msg);
        WindowFixture::type(&w, u"txtData"_s, data);
        // Choosing a protocol sends nothing by itself.
        const CommandOutcome chosen = f.record(&w, [&] { protocol(&w, protocolChosen)->click(); });
        QCOMPARE(chosen.calls, QStringList());
        const CommandOutcome out = f.click(&w, control);
        // Each command sends its own call and then GetErrorComment, and both run under the same
        // progress text.
        QCOMPARE(out.calls, (QStringList{call, u"GetErrorComment(0:int)"_s}));
        QCOMPARE(out.progress, QStringList(2, progress));
        QCOMPARE(out.status, u"Статус: Код 0"_s);
        // Running a command leaves the typed line in place.
        QCOMPARE(WindowFixture::text(&w, u"txtMsg"_s), msg);
    }

    // A 2 read at load checks the Epson radio, and the write then sends that radio's id 1, not the
    // 2 that was read.
    void epsonReadAsTwoIsWrittenAsOne()
    {
        WindowFixture f(4, 3);
        f.driver->setResultFor(u"GetDeviceOpt"_s, qint16(40), 2);
        dlgLineDisplay w(f.context);
        w.show();
        QCOMPARE(f.click(&w, u"cmdSetProtocol"_s).calls.first(), u"SetDeviceOpt(40:short, 1:short)"_s);
    }

    // The lock acts on every change of the box; a refused change leaves the box as the operator set it.
    void lockActsAtOnce_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << 0;
        QTest::newRow("refused") << 37;
    }
    // The first click checks the box and writes 1 to option 41; the second unchecks it and writes
    // 0. The refused row passes 37 and expects the same calls and box states.
    void lockActsAtOnce()
    {
        QFETCH(int, result);
        WindowFixture f(4, 3);
        f.driver->setResult(u"SetDeviceOpt"_s, result);
        dlgLineDisplay w(f.context);
        w.show();
        const QString status = u"Статус: Код %1"_s.arg(result);
        const QString progress = u"Установка доступа к табло покупателя..."_s;

        CommandOutcome out = f.click(&w, u"cbLockLineDisplay"_s);
        QCOMPARE(out.calls, (QStringList{u"SetDeviceOpt(41:short, 1:short)"_s,
                                         u"GetErrorComment(%1:int)"_s.arg(result)}));
        QCOMPARE(out.progress, QStringList(2, progress));
        QCOMPARE(out.status, status);
        // The box stays checked even when the device refuses the change.
        QVERIFY(lockBox(&w)->isChecked());

        out = f.click(&w, u"cbLockLineDisplay"_s);
        QCOMPARE(out.calls.first(), u"SetDeviceOpt(41:short, 0:short)"_s);
        QCOMPARE(out.status, status);
        QVERIFY(!lockBox(&w)->isChecked());

        // The space bar is a change too.
        lockBox(&w)->setFocus();
        out = f.record(&w, [&] { QTest::keyClick(lockBox(&w), Qt::Key_Space); });
        QCOMPARE(out.calls.first(), u"SetDeviceOpt(41:short, 1:short)"_s);
    }

    void failedProtocolKeepsTheChoice()
    {
        WindowFixture f(4, 3);
        // The write returns 8: the status shows it, the Epson choice stays checked, and the
        // options are not read again.
        f.driver->setResult(u"SetDeviceOpt"_s, 8);
        dlgLineDisplay w(f.context);
        w.show();
        protocol(&w, 1)->click();
        QCOMPARE(f.click(&w, u"cmdSetProtocol"_s).status, u"Статус: Код 8"_s);
        QVERIFY(protocol(&w, 1)->isChecked());
        QCOMPARE(f.driver->callsOf(u"GetDeviceOpt"_s).size(), 0);
    }

    // A load that fails says so and leaves the form's choices (Birch, unlocked).
    void loadFailure()
    {
        // With both reads failing, the radios and the box keep the form's starting state, and
        // loading writes nothing.
        WindowFixture f(4, 3);
        f.driver->setFailure(u"GetDeviceOpt"_s, u"Нет связи с устройством"_s);
        dlgLineDisplay w(f.context);
        w.show();
        QCOMPARE(WindowFixture::status(&w), u"Ошибка: Нет связи с устройством"_s);
        QVERIFY(protocol(&w, 0)->isChecked());
        QVERIFY(!lockBox(&w)->isChecked());
        QVERIFY(!f.driver->operations().contains(u"SetDeviceOpt"_s));
    }

    void commandFailure()
    {
        WindowFixture f(4, 3);
        // A command that throws shows its message in the status and leaves the window open.
        f.driver->setFailure(u"InitLineDisplay"_s, u"Операция не поддерживается"_s);
        dlgLineDisplay w(f.context);
        w.show();
        QCOMPARE(f.click(&w, u"cmdInit"_s).status, u"Ошибка: Операция не поддерживается"_s);
        QVERIFY(w.isVisible());
    }

    void closes()
    {
        WindowFixture f(4, 3);
        dlgLineDisplay w(f.context);
        w.show();
        // Closing makes no calls beyond the two load reads.
        QTest::mouseClick(w.findChild<QPushButton *>(u"CancelButton"_s), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(f.driver->described(), kLoad);
    }

    void accessibleAndWhole()
    {
        WindowFixture f(4, 3);
        dlgLineDisplay w(f.context);
        w.show();
        // WindowChecks reports no unnamed or clipped controls in the shown window.
        QCOMPARE(unnamedControls(&w), QStringList());
        QCOMPARE(clippedControls(&w), QStringList());
    }
};

QTEST_MAIN(tst_dlgLineDisplay)
#include "tst_dlglinedisplay.moc"
