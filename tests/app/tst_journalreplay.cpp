/*
 * Runs one end-to-end check that a call journal recorded while a receipt is made can be saved and
 * then replayed on a fresh simulated device with no differences. The journal is attached to the
 * first simulator driver. It sees the direct setup calls, the receipt made through the main and
 * sale windows, and a card receipt made by direct calls. The journal window then writes it out,
 * using the file name supplied through the test prompts. The replay runs the command tool with a
 * factory that builds a second simulator in its own data directory, and the tool's text output is
 * checked line by line.
 */
#include "CallJournal.h"
#include "CallLogWindow.h"
#include "CallTool.h"
#include "FormSale.h"
#include "MainForm.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "TestPrompts.h"
#include "WindowFixture.h"

#include <QFile>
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
        // XDG_DATA_HOME is pointed at the given temporary directory before the module driver is
        // created, so the recording simulator and the replay simulator are given separate data
        // locations.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        return std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE),
                                              u"QRM.Tarvik402TK.1"_s);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void receiptRecordedInDrvtestReplays()
    {
        QTemporaryDir first;
        // The journal is attached before the first call, so the password, logging and InitDevice
        // calls are part of the recording that is replayed later.
        CallJournal journal;
        std::shared_ptr<Driver> driver = simulator(first);
        journal.attach(*driver);
        QCOMPARE(driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD)), 0);
        // Logging as the start window sets it: the log files are this computer's, not the recording's.
        QCOMPARE(driver->call(u"SetLogOpt"_s, qint32(1), qint32(1)), 0);
        QCOMPARE(driver->call(u"SetLogFile"_s, qint32(1), u"c:\\ll_tarvik.log"_s), 0);
        QCOMPARE(driver->call(u"SetLogFile"_s, qint32(2), u"c:\\hl_tarvik.log"_s), 0);
        QCOMPARE(driver->call(u"InitDevice"_s), 0);

        {
            // The window lives in its own scope, so it is destroyed before the direct card receipt
            // calls below.
            MainForm main(driver, false);
            main.show();
            main.findChild<QPushButton *>(u"CmdOpenSession"_s)->click();
            main.findChild<QRadioButton *>(u"Option1_1"_s)->click();
            bool paid = false;
            // The handler is registered before the open-document click, because that click blocks
            // while the sale window is modal. Inside the handler, two items are added, a tender is
            // made and the document is closed; paid records whether closing the document hid the
            // window.
            whenModal([&](QWidget *w) {
                auto *sale = qobject_cast<FormSale *>(w);
                QVERIFY(sale);
                sale->findChild<QPushButton *>(u"CmdItem"_s)->click();
                sale->findChild<QPushButton *>(u"CmdItem"_s)->click();
                sale->findChild<QPushButton *>(u"CmdTender"_s)->click();
                sale->findChild<QPushButton *>(u"CmdCloseDoc"_s)->click();
                paid = !sale->isVisible();
                // When the document did not close, the window is closed here so the blocked click
                // can return; the failure then shows as paid being false.
                if (sale->isVisible())
                    sale->close();
            });
            main.findChild<QPushButton *>(u"CmdOpenDoc"_s)->click();
            QVERIFY(paid);
            main.close();
        }
        // A receipt paid by card: the journal keeps the card number masked, and the masked text replays.
        QCOMPARE(driver->call(u"InitDevice"_s), 0);
        QCOMPARE(driver->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(driver->call(u"Item"_s, qint32(1000), qint32(700), u"Кефир"_s, qint32(1)), 0);
        QCOMPARE(driver->call(u"Tender2"_s, 700.0, qint32(1), u"4276 3800 1234 5678"_s, u"AUTH77"_s), 0);
        driver->call(u"EndDocument"_s);
        QCOMPARE(driver->deviceInfo(102).toInt(), 0);
        // The first driver is released here; only the journal is used from this point on.
        driver.reset();

        QTemporaryDir out;
        const QString saved = out.filePath(u"receipt.calls"_s);
        {
            CallLogWindow window(journal);
            TestPrompts prompts;
            // The next file-name prompt answers with the temporary path, so save gets this path as
            // the chosen file.
            prompts.nextFileName(saved);
            window.save();
        }

        // Replayed on a new registrar.
        QTemporaryDir second;
        QString text, errors, none;
        QTextStream outStream(&text), errStream(&errors), in(&none);
        // The factory ignores its string argument and builds a simulator in the second directory
        // each time it is called.
        CallTool tool([&](const QString &) { return simulator(second); }, outStream, errStream);
        const int status = tool.run({u"--replay"_s, saved}, in);
        outStream.flush();
        QVERIFY2(status == CallTool::Ok, qPrintable(text + errors));
        QVERIFY2(text.endsWith(u"no differences\n"_s), qPrintable(text));
        // With empty parts skipped, the expected output is three lines: two SetLogFile skipped
        // notices, one for each recorded log-file call, then the summary line that begins with
        // replay:.
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.last().startsWith(u"replay: "_s));
        // Only the log files were left out, and said so.
        QCOMPARE(lines.size(), 3);
        for (const QString &line : lines.mid(0, 2))
            QVERIFY2(line.contains(u"SetLogFile skipped"_s), qPrintable(line));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        // The saved text holds the masked card number, which keeps only the last group of four
        // digits, and none of the leading groups.
        QVERIFY(recorded.contains("**** **** **** 5678") && !recorded.contains("4276 3800"));
    }
};

QTEST_MAIN(tst_JournalReplay)
#include "tst_journalreplay.moc"
