#include "CallJournal.h"
#include "CallLogWindow.h"
#include "CallTool.h"
#include "FormSale.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "TestPrompts.h"
#include "WindowFixture.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A receipt made in drvtest's windows, its call journal saved from the journal window and replayed by
// tarvik-call on a new simulated registrar: nothing differs.
class tst_JournalReplay : public QObject
{
    Q_OBJECT

    static std::shared_ptr<Driver> simulator(const QTemporaryDir &data)
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        return std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE),
                                              u"QRM.Tarvik402TK.1"_s);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void receiptRecordedInDrvtestReplays()
    {
        QTemporaryDir first;
        CallJournal journal;
        std::shared_ptr<Driver> driver = simulator(first);
        journal.attach(*driver);
        QCOMPARE(driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        QCOMPARE(driver->call(u"InitDevice"_s), 0);

        {
            MainForm main(driver, false);
            main.show();
            main.findChild<QPushButton *>(u"CmdOpenSession"_s)->click();
            main.findChild<QRadioButton *>(u"Option1_1"_s)->click();
            bool paid = false;
            whenModal([&](QWidget *w) {
                auto *sale = qobject_cast<FormSale *>(w);
                QVERIFY(sale);
                sale->findChild<QPushButton *>(u"CmdItem"_s)->click();
                sale->findChild<QPushButton *>(u"CmdItem"_s)->click();
                sale->findChild<QPushButton *>(u"CmdTender"_s)->click();
                sale->findChild<QPushButton *>(u"CmdCloseDoc"_s)->click();
                paid = !sale->isVisible();
                if (sale->isVisible())
                    sale->close();
            });
            main.findChild<QPushButton *>(u"CmdOpenDoc"_s)->click();
            QVERIFY(paid);
            main.close();
        }
        driver.reset();

        QTemporaryDir out;
        const QString saved = out.filePath(u"receipt.calls"_s);
        {
            CallLogWindow window(journal);
            TestPrompts prompts;
            prompts.nextFileName(saved);
            window.save();
        }

        // Replayed on a new registrar.
        QTemporaryDir second;
        QString text, errors, none;
        QTextStream outStream(&text), errStream(&errors), in(&none);
        CallTool tool([&](const QString &) { return simulator(second); }, outStream, errStream);
        const int status = tool.run({u"--replay"_s, saved}, in);
        outStream.flush();
        QVERIFY2(status == CallTool::Ok, qPrintable(text + errors));
        QVERIFY2(text.endsWith(u"no differences\n"_s), qPrintable(text));
        QVERIFY(text.startsWith(u"replay: "_s));
    }
};

QTEST_MAIN(tst_JournalReplay)
#include "tst_journalreplay.moc"
