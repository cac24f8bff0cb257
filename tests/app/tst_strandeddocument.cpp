#include "FormSale.h"
#include "MainForm.h"
#include "ModalCloser.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "TestPrompts.h"
#include "WindowFixture.h"
#include "WindowPlacement.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A document left open in the registrar (its window closed with the close box, or a program that ended)
// is shown on the main window with a way out of it: continue it in its window, or cancel it.
class tst_StrandedDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;
    int m_openKind = 0; // what the recording registrar says is open (0: nothing)
    int m_tenders = 0;  // the payments made in it

    MainForm *makeForm(bool cashPay = false)
    {
        f->driver->setResultFor(u"GetDeviceInfo"_s, qint16(4), 1);
        f->driver->setHandler(u"GetDeviceInfo"_s, [this](QVariantList &args) -> QVariant {
            const int n = args.value(0).toInt();
            return n == 102 ? (m_openKind != 0 ? 1 : 0) : n == 4 ? 1 : n == 201 ? 6 : 0;
        });
        f->driver->setHandler(u"GetDocInfo"_s, [this](QVariantList &args) -> QVariant {
            const int n = args.value(0).toInt();
            return n == 14 ? m_openKind : n == 5 ? m_tenders : 0;
        });
        f->driver->setHandler(u"CancelDocument"_s, [this](QVariantList &) -> QVariant {
            m_openKind = 0;
            return 0;
        });
        auto *form = new MainForm(f->driver, cashPay);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return form;
    }
    static QFrame *notice(MainForm *form) { return form->findChild<QFrame *>(u"FrameOpenDocument"_s); }
    // The notice as read; the kind's name does not break (its blanks are non-breaking).
    static QString noticeText(MainForm *form)
    {
        const QString text = form->findChild<QLabel *>(u"lblOpenDocument"_s)->text();
        const qsizetype name = text.indexOf(u':');
        if (text.indexOf(u' ', name + 2) >= 0)
            return u"<breakable: %1>"_s.arg(text);
        return QString(text).replace(QChar::Nbsp, u' ');
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        // Each case opens its windows afresh, at their own size, not where an earlier case left them.
        QSettings(u"tarvik"_s, QCoreApplication::applicationName())
            .remove(QString::fromUtf16(WindowPlacement::kSettingsGroup));
        f = std::make_unique<WindowFixture>();
        m_openKind = 0;
        m_tenders = 0;
    }
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void noticeAtLoad_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text"); // empty: no notice
        QTest::addColumn<bool>("resumable");
        QTest::newRow("nothing open") << 0 << QString() << false;
        QTest::newRow("sale receipt") << 1 << u"В регистраторе открыт документ: «Чек продаж»"_s << true;
        QTest::newRow("annulment, without the option's dot")
            << 2 << u"В регистраторе открыт документ: «Чек аннулирования продаж»"_s << true;
        QTest::newRow("purchase return")
            << 9 << u"В регистраторе открыт документ: «Возврат покупки»"_s << true;
        // A kind this program has no window for can only be cancelled.
        QTest::newRow("unknown kind") << 42 << u"В регистраторе открыт документ: вид 42"_s << false;
    }
    void noticeAtLoad()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, resumable);
        m_openKind = kind;
        QPointer<MainForm> form = makeForm();
        const QStringList calls = f->driver->described();
        QCOMPARE(calls.contains(u"GetDeviceInfo(102:short)"_s), true);
        QCOMPARE(calls.contains(u"GetDocInfo(14:short)"_s), kind != 0);
        QCOMPARE(notice(form)->isVisible(), kind != 0);
        // While the notice shows, no document is opened over the open one.
        QCOMPARE(WindowFixture::isEnabled(form, u"CmdOpenDoc"_s), kind == 0);
        if (kind != 0) {
            QCOMPARE(noticeText(form), text);
            QCOMPARE(WindowFixture::isEnabled(form, u"CmdResumeDocument"_s), resumable);
            QVERIFY(WindowFixture::isEnabled(form, u"CmdCancelOpenDocument"_s));
        }
        form->close();
    }

    // Continuing opens the kind's window on the open document: no StartDocument; afterwards the notice
    // follows what the registrar says.
    void resume()
    {
        m_openKind = 4;
        QPointer<MainForm> form = makeForm();
        QString title;
        whenModal([&](QWidget *w) {
            title = w->windowTitle();
            m_openKind = 0; // the user ended the document in its window
            w->close();
        });
        const CommandOutcome out = f->click(form, u"CmdResumeDocument"_s);
        QCOMPARE(title, u"Внесение"_s);
        QVERIFY(!out.calls.join(u' ').contains(u"StartDocument"_s));
        QCOMPARE(out.calls.last(), u"GetDeviceInfo(102:short)"_s);
        QVERIFY(!notice(form)->isVisible());
        QVERIFY(WindowFixture::isEnabled(form, u"CmdOpenDoc"_s));
        form->close();
    }

    // A continued document whose payments are made (the registrar counts them) can be ended at once; the
    // annulment and the purchase return end that way only with payment caching on.
    void resumePaid_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("cashPay");
        QTest::addColumn<int>("tenders");
        QTest::addColumn<bool>("endEnabled");
        QTest::newRow("cash-in, paid") << 4 << false << 1 << true;
        QTest::newRow("cash-in, not paid") << 4 << false << 0 << false;
        QTest::newRow("cash-out, paid twice") << 5 << false << 2 << true;
        QTest::newRow("return payment, paid") << 6 << true << 1 << true;
        QTest::newRow("annulment, caching, paid") << 2 << true << 1 << true;
        QTest::newRow("annulment, caching, not paid") << 2 << true << 0 << false;
        QTest::newRow("annulment, no caching, paid") << 2 << false << 1 << false;
        QTest::newRow("purchase return, caching, paid") << 9 << true << 1 << true;
        QTest::newRow("purchase return, no caching, paid") << 9 << false << 1 << false;
    }
    void resumePaid()
    {
        QFETCH(int, kind);
        QFETCH(bool, cashPay);
        QFETCH(int, tenders);
        QFETCH(bool, endEnabled);
        m_openKind = kind;
        m_tenders = tenders;
        QPointer<MainForm> form = makeForm(cashPay);
        bool enabled = !endEnabled;
        whenModal([&](QWidget *w) {
            enabled = WindowFixture::isEnabled(w, u"CmdCloseDoc"_s);
            w->close();
        });
        f->click(form, u"CmdResumeDocument"_s);
        QCOMPARE(enabled, endEnabled);
        form->close();
    }

    // A document opened here starts with its ending disabled, whatever the registrar counts.
    void openedNotPaid()
    {
        m_tenders = 1;
        QPointer<MainForm> form = makeForm();
        form->findChild<QRadioButton *>(u"Option1_4"_s)->setChecked(true);
        f->driver->setResult(u"StartDocument"_s, 0);
        bool enabled = true;
        whenModal([&](QWidget *w) {
            enabled = WindowFixture::isEnabled(w, u"CmdCloseDoc"_s);
            w->close();
        });
        const CommandOutcome out = f->click(form, u"CmdOpenDoc"_s);
        QVERIFY(!enabled);
        QVERIFY(!out.calls.join(u' ').contains(u"GetDocInfo(5:short)"_s));
        form->close();
    }

    void cancel_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void cancel()
    {
        QFETCH(int, answer);
        QFETCH(bool, cancelled);
        m_openKind = 1;
        QPointer<MainForm> form = makeForm();
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::StandardButton(answer));
        const CommandOutcome out = f->click(form, u"CmdCancelOpenDocument"_s);
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(prompts.asked.first().text.contains(u"«Чек продаж»"_s));
        QCOMPARE(prompts.asked.first().defaultButton, QMessageBox::No);
        if (cancelled) {
            QCOMPARE(out.calls, (QStringList{u"CancelDocument()"_s, u"GetErrorComment(0:int)"_s,
                                             u"GetDeviceInfo(102:short)"_s}));
            QCOMPARE(out.progress.first(), u"Отмена документа..."_s);
            QCOMPARE(out.status, u"Статус: Код 0"_s);
            QVERIFY(!notice(form)->isVisible());
        } else {
            QVERIFY(out.calls.isEmpty());
            QVERIFY(notice(form)->isVisible());
        }
        form->close();
    }

    // The notice grows the main window; once the document is cancelled the window shrinks back to the
    // height it has with nothing open.
    void windowShrinksBackWhenTheNoticeGoes()
    {
        QPointer<MainForm> plain = makeForm();
        QTRY_VERIFY(plain->isVisible());
        const int heightWithout = plain->height();
        plain->close();

        m_openKind = 1;
        QPointer<MainForm> form = makeForm();
        QVERIFY(notice(form)->isVisible());
        QVERIFY2(form->height() > heightWithout,
                 qPrintable(u"%1 %2"_s.arg(form->height()).arg(heightWithout)));
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::Yes);
        f->click(form, u"CmdCancelOpenDocument"_s);
        QVERIFY(!notice(form)->isVisible());
        QCOMPARE(form->height(), heightWithout);
        form->close();
    }

    // The sale window's close box asks: cancel the receipt, leave it open, or stay.
    void saleCloseBox_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("cancelResult");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("cancel the receipt")
            << int(QMessageBox::Yes) << 0 << true << QStringList{u"CancelDocument()"_s};
        QTest::newRow("cancelling refused")
            << int(QMessageBox::Yes) << 5 << false
            << QStringList{u"CancelDocument()"_s, u"GetErrorComment(5:int)"_s};
        QTest::newRow("leave it open") << int(QMessageBox::No) << 0 << true << QStringList();
        QTest::newRow("stay") << int(QMessageBox::Cancel) << 0 << false << QStringList();
    }
    void saleCloseBox()
    {
        QFETCH(int, answer);
        QFETCH(int, cancelResult);
        QFETCH(bool, closes);
        QFETCH(QStringList, calls);
        f->driver->setResult(u"CancelDocument"_s, cancelResult);
        FormSale sale(f->context, 1);
        sale.show();
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::StandardButton(answer));
        bool closing = false;
        const CommandOutcome out = f->record(&sale, [&] { closing = sale.confirmClose(); });
        QCOMPARE(closing, closes);
        QCOMPARE(out.calls, calls);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().kind, u"question"_s);
        QCOMPARE(prompts.asked.first().defaultButton, QMessageBox::No); // Enter leaves the receipt alone
        // Closed by the program (not the close box), the window asks nothing, as before.
        prompts.asked.clear();
        sale.close();
        QVERIFY(prompts.asked.isEmpty());
    }

    // On the simulated registrar: a receipt left open by a program that ended is continued from the
    // main window of the next run; another is cancelled.
    void endToEnd()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        auto start = [] {
            auto d = std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE),
                                                    u"QRM.Tarvik402TK.1"_s);
            d->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD));
            if (d->call(u"InitDevice"_s) != 0)
                qWarning("InitDevice failed");
            return d;
        };
        {
            // The first run opens a receipt, registers an item and ends without closing it.
            auto d = start();
            QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
            QCOMPARE(d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
            QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(700), u"Оставленный товар"_s, qint32(0)), 0);
        }
        for (const bool cancelIt : {false, true}) {
            std::shared_ptr<Driver> d = start();
            if (cancelIt) { // a second receipt, left open the same way
                QCOMPARE(d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
                QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(300), u"Отмененный товар"_s, qint32(0)), 0);
            }
            auto *form = new MainForm(d, false);
            form->setAttribute(Qt::WA_DeleteOnClose);
            form->show();
            QVERIFY(notice(form)->isVisible());
            QCOMPARE(noticeText(form), u"В регистраторе открыт документ: «Чек продаж»"_s);
            if (!cancelIt) {
                bool paid = false;
                whenModal([&](QWidget *w) {
                    auto *sale = qobject_cast<FormSale *>(w);
                    QVERIFY(sale);
                    WindowFixture::type(sale, u"TxtTenderAmount"_s, u"1000"_s);
                    sale->findChild<QPushButton *>(u"CmdTender"_s)->click();
                    if (sale->isVisible())
                        sale->findChild<QPushButton *>(u"CmdCloseDoc"_s)->click();
                    paid = !sale->isVisible();
                    if (sale->isVisible())
                        sale->close();
                });
                form->findChild<QPushButton *>(u"CmdResumeDocument"_s)->click();
                QVERIFY(paid);
            } else {
                TestPrompts prompts;
                prompts.nextAnswer(QMessageBox::Yes);
                form->findChild<QPushButton *>(u"CmdCancelOpenDocument"_s)->click();
                QCOMPARE(WindowFixture::status(form), u"Статус: Нет ошибок"_s);
            }
            QVERIFY(!notice(form)->isVisible());
            form->close();
            deleteLaterNow();
        }
        QFile tape(data.filePath(u"tarvik/simulator/tape.txt"_s));
        QVERIFY(tape.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(tape.readAll());
        QVERIFY(text.contains(u"Оставленный товар"_s));
        QVERIFY(text.contains(u"Отмененный товар"_s));
        QVERIFY2(text.contains(u"АННУЛИРОВАН"_s), qPrintable(text.right(600)));
    }
};

QTEST_MAIN(tst_StrandedDocument)
#include "tst_strandeddocument.moc"
