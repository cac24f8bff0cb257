/*
 * Checks that a call journal attached to a recording driver keeps every call with its argument
 * types, by-reference outputs, results and failures, and that the model, window and saved files
 * built over it show the same record. The journal feeds a CallLogModel, and a CallLogWindow shows
 * that model in a filterable table. The tests drive the window through its named controls and
 * answer its file prompts through TestPrompts, which must exist before a save button is clicked.
 * Saved text is parsed back with CallSyntax to prove it replays. The password and card numbers are
 * checked to stay masked in the journal and in its files.
 */
#include "CallJournal.h"
#include "CallLogModel.h"
#include "CallLogWindow.h"
#include "CallSyntax.h"
#include "RecordingDriver.h"
#include "TestFiles.h"
#include "TestPrompts.h"
#include "WindowChecks.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A driver whose GetLanguage writes its by-reference outputs, as a real one does.
std::shared_ptr<RecordingDriver> languageDriver()
{
    auto driver = std::make_shared<RecordingDriver>();
    // The handler writes indices 1, 3 and 4 of the list the caller passed and leaves 0 and 2
    // alone. That is why the logged arguments show "old → new" for exactly those three.
    driver->setHandler(u"GetLanguage"_s, [](QVariantList &args) -> QVariant {
        args[1] = u"Русский"_s;
        args[3] = QVariant::fromValue(qint32(1049));
        args[4] = QVariant::fromValue(qint32(1));
        return QVariant::fromValue(qint32(0));
    });
    return driver;
}

// Four calls through three entry points (call, dynamicCall, value), so the journal is shown to see
// each of them.
void sampleCalls(Driver &d)
{
    d.call(u"SetPassword"_s, u"secret-482"_s);
    d.call(u"StartDocument"_s, qint32(1), qint16(3), u"заказ 1"_s, u"Кассир2"_s);
    // Five entries are needed because the GetLanguage handler writes index 4. The zeros are
    // qint32, so they are logged as i4.
    QVariantList args{QVariant::fromValue(qint32(1)), QString(), QString(), QVariant::fromValue(qint32(0)),
                      QVariant::fromValue(qint32(0))};
    d.dynamicCall(u"GetLanguage"_s, args);
    d.value(u"GetDoubleDeviceInfo"_s, qint16(301));
}

// Reads column c of every row as display text, top to bottom.
QStringList column(const CallLogModel &model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, c).data().toString();
    return out;
}

} // namespace

class tst_CallLogWindow : public QObject
{
    Q_OBJECT

private slots:
    // Types, by-reference outputs, results, failures, and the password never kept.
    void recordsWhatTheDriverSaw()
    {
        CallJournal journal;
        auto driver = languageDriver();
        driver->setFailure(u"Broken"_s, u"нет такой операции"_s);
        journal.attach(*driver);
        sampleCalls(*driver);
        // The failing call still becomes a journal row, the fifth. It has empty arguments and an
        // "Ошибка: …" result.
        QVERIFY_THROWS_EXCEPTION(DriverError, driver->call(u"Broken"_s));

        CallLogModel model(journal);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(column(model, CallLogModel::Operation),
                 (QStringList{u"SetPassword"_s, u"StartDocument"_s, u"GetLanguage"_s,
                              u"GetDoubleDeviceInfo"_s, u"Broken"_s}));
        // The first entry shows the password hidden as "s:******". The third shows each
        // by-reference output after an arrow.
        QCOMPARE(column(model, CallLogModel::Arguments),
                 (QStringList{u"s:******"_s, u"i4:1, i2:3, s:\"заказ 1\", s:Кассир2"_s,
                              u"i4:1, s: → s:Русский, s:, i4:0 → i4:1049, i4:0 → i4:1"_s, u"i2:301"_s,
                              QString()}));
        QCOMPARE(column(model, CallLogModel::Result),
                 (QStringList{u"i4:0"_s, u"i4:0"_s, u"i4:0"_s, u"i4:0"_s, u"Ошибка: нет такой операции"_s}));
        // The Time column is hh:mm:ss.zzz, for example 14:03:07.512.
        QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"_s)
                    .match(model.index(0, CallLogModel::Time).data().toString())
                    .hasMatch());
        // The stored arguments and outputs are checked, not just the displayed text, so the
        // password never reaches the journal in any form.
        for (qsizetype i = 0; i < journal.size(); ++i)
            for (const QVariant &v : journal.at(i).call.arguments + journal.at(i).call.outputs)
                QVERIFY(!v.toString().contains(u"secret"_s));
    }

    void keepsTheLastCallsAndFollows()
    {
        // The capacity of 3 drops the oldest calls. After calls 1 to 5 only 3, 4 and 5 remain.
        CallJournal journal(3);
        RecordingDriver driver;
        journal.attach(driver);
        CallLogModel model(journal);
        for (qint16 n = 1; n <= 5; ++n)
            driver.deviceInfo(n);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(column(model, CallLogModel::Arguments), (QStringList{u"i2:3"_s, u"i2:4"_s, u"i2:5"_s}));

        // Frozen, the rows stay as they are while calls go on being recorded; thawed, they catch up.
        model.setFrozen(true);
        driver.deviceInfo(6);
        driver.deviceInfo(7);
        QCOMPARE(model.rowCount(), 3);
        // The journal keeps recording and trimming while the model is frozen. After calls 6 and 7
        // it holds 5, 6 and 7, which the thawed model then shows.
        QCOMPARE(journal.size(), 3);
        model.setFrozen(false);
        QCOMPARE(column(model, CallLogModel::Arguments), (QStringList{u"i2:5"_s, u"i2:6"_s, u"i2:7"_s}));

        // Clearing the journal empties the model at once, and later calls start filling it again
        // from one row.
        journal.clear();
        QCOMPARE(model.rowCount(), 0);
        driver.deviceInfo(8);
        QCOMPARE(column(model, CallLogModel::Arguments), QStringList{u"i2:8"_s});
    }

    void windowFiltersPausesCopiesAndSaves()
    {
        CallJournal journal;
        auto driver = languageDriver();
        journal.attach(*driver);
        CallLogWindow window(journal);
        window.show();
        QCOMPARE(window.windowTitle(), u"Журнал вызовов драйвера"_s);
        QCOMPARE(window.objectName(), u"CallLogWindow"_s);
        QCOMPARE(unnamedControls(&window), QStringList());
        QCOMPARE(clippedControls(&window), QStringList());
        sampleCalls(*driver);
        auto *table = window.findChild<QTableView *>(u"tblCalls"_s);
        auto *status = window.findChild<QLineEdit *>(u"StatusText"_s);
        // Four rows, one per call made by sampleCalls. This driver has no failing operation.
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(status->text(), u"Вызовов: 4"_s);

        // The lowercase "info" leaves only the GetDoubleDeviceInfo row, so matching ignores case.
        // The status then reports the total and the shown count.
        window.findChild<QLineEdit *>(u"txtFilter"_s)->setText(u"info"_s);
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(status->text(), u"Вызовов: 4, показано: 1"_s);
        window.findChild<QLineEdit *>(u"txtFilter"_s)->clear();

        auto *pause = window.findChild<QPushButton *>(u"cmdPause"_s);
        // The first click pauses the table and relabels the button "Продолжить". EndDocument is
        // recorded but hidden until the second click shows it as row five.
        pause->click();
        QCOMPARE(pause->text(), u"Продолжить"_s);
        driver->call(u"EndDocument"_s);
        QCOMPARE(table->model()->rowCount(), 4);
        pause->click();
        QCOMPARE(table->model()->rowCount(), 5);

        // Row 1 is StartDocument. The copied text is tab-separated with the time first, so the
        // operation is the second field.
        table->selectRow(1);
        window.findChild<QPushButton *>(u"cmdCopy"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text().split(u'\t').mid(1, 1),
                 QStringList{u"StartDocument"_s});

        // Saved as text, every line replays: it parses back to the same call and result.
        QTemporaryDir dir;
        TestPrompts prompts;
        const QString calls = dir.filePath(u"run.calls"_s);
        // Queues the path the next save prompt returns. The asked list records that the prompt was
        // a save.
        prompts.nextFileName(calls);
        window.findChild<QPushButton *>(u"cmdSave"_s)->click();
        QCOMPARE(prompts.asked.last().kind, u"save"_s);
        QCOMPARE(status->text(), u"Журнал сохранен: "_s + calls);
        QFile f(calls);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // parseLine yields nothing for the comment line and leaves error empty. The five calls
        // parse, with 1-based line numbers.
        QCOMPARE(lines.size(), 6); // a comment and five calls
        QString error;
        QList<CallSyntax::Line> parsed;
        for (int n = 0; n < lines.size(); ++n)
            if (auto line = CallSyntax::parseLine(lines.at(n), n + 1, &error))
                parsed << *line;
        QCOMPARE(error, QString());
        QCOMPARE(parsed.size(), 5);
        QCOMPARE(parsed.at(0).arguments.first().value.toString(), u"******"_s);
        QCOMPARE(parsed.at(2).operation, u"GetLanguage"_s);
        QVERIFY(parsed.at(2).arguments.at(1).byRef);
        QVERIFY(!parsed.at(2).arguments.at(0).byRef);
        QCOMPARE(parsed.at(2).outputs.first().toString(), u"Русский"_s);
        // The qint16 argument comes back as QMetaType::Short, so type prefixes survive the round
        // trip.
        QCOMPARE(parsed.at(1).arguments.at(1).value.typeId(), QMetaType::Short);

        // As CSV: a header and a row per call, quoted where needed.
        const QString csv = dir.filePath(u"run.csv"_s);
        prompts.nextFileName(csv);
        window.findChild<QPushButton *>(u"cmdSave"_s)->click();
        QFile c(csv);
        QVERIFY(c.open(QIODevice::ReadOnly));
        // The CSV rows end in CRLF. Row 2 is StartDocument: its field contains commas, so it is
        // quoted and its inner quotes are doubled.
        const QStringList rows = QString::fromUtf8(c.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 6);
        QVERIFY(rows.first().startsWith(u"Время,Операция,Аргументы,Результат"_s));
        QVERIFY(rows.at(2).contains(u",StartDocument,\"i4:1, i2:3, s:\"\"заказ 1\"\", s:Кассир2\",i4:0,"_s));

        // A file that cannot be written says so.
        prompts.nextFileName(dir.filePath(u"missing/dir/run.calls"_s));
        window.findChild<QPushButton *>(u"cmdSave"_s)->click();
        QVERIFY2(status->text().startsWith(u"Ошибка: журнал не сохранен"_s), qPrintable(status->text()));

        window.findChild<QPushButton *>(u"cmdClear"_s)->click();
        QCOMPARE(table->model()->rowCount(), 0);
        window.close();
    }

    // A card number stays private: the journal keeps it by its last four digits (as the driver's log
    // shows it), and so do its saved files, which only their owner may read. The masked recording still
    // replays: it sends the masked text.
    void cardNumbersAreMaskedAndSavedFilesPrivate_data()
    {
        // The same save button writes the replayable text or CSV, chosen by the file's extension.
        QTest::addColumn<QString>("name");
        QTest::newRow("replayable text") << u"run.calls"_s;
        QTest::newRow("CSV") << u"run.csv"_s;
    }
    void cardNumbersAreMaskedAndSavedFilesPrivate()
    {
        QFETCH(QString, name);
        // A umask of 022 would leave group and others able to read. The checks below expect no
        // such bits, so the saved file's permissions do not come from the umask. The old mask is
        // restored right after the save.
        const mode_t umask = ::umask(022); // what most users have
        CallJournal journal;
        auto driver = std::make_shared<RecordingDriver>();
        journal.attach(*driver);
        // Argument 2 is the card number. The journal keeps only its last four digits, while the
        // driver's own record keeps it whole.
        driver->call(u"Tender2"_s, 500.0, qint32(1), u"4276 3800 1234 5678"_s, u"AUTH77"_s);
        const DriverCall &kept = journal.at(0).call;
        QCOMPARE(kept.arguments.at(2).toString(), u"**** **** **** 5678"_s);
        QCOMPARE(kept.outputs.at(2).toString(), u"**** **** **** 5678"_s);
        QCOMPARE(driver->calls().first().arguments.at(2).toString(), u"4276 3800 1234 5678"_s); // sent whole

        CallLogWindow window(journal);
        TestPrompts prompts;
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        prompts.nextFileName(path);
        window.findChild<QPushButton *>(u"cmdSave"_s)->click();
        ::umask(umask);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.contains("**** **** **** 5678") && !text.contains("4276") && !text.contains("3800"),
                 text.constData());
        QCOMPARE(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(saved.permissions() & QFileDevice::ReadOwner);
        // A disk that fills up while the journal is saved leaves the earlier file whole and says why.
        for (int i = 0; i < 200; ++i)
            driver->call(u"SetClerk"_s, u"Кассир %1"_s.arg(i));
        // The earlier file is closed before the next save replaces it at the same path.
        saved.close();
        prompts.nextFileName(path);
        {
            // The 200 SetClerk calls make the journal far larger than 1024 bytes, so this save
            // fails with EFBIG. The limit ends with this scope, before the checks.
            FileSizeLimit limit(1024);
            window.findChild<QPushButton *>(u"cmdSave"_s)->click();
        }
        const QString shown = window.findChild<QLineEdit *>(u"StatusText"_s)->text();
        QVERIFY2(shown.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(shown));
        // The failed save leaves the earlier file byte for byte as it was. The directory holds no
        // other file, hidden ones included.
        QCOMPARE(readAll(path), text);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        if (name.endsWith(u".calls"_s)) {
            QString error;
            const QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
            const auto line = CallSyntax::parseLine(lines.last(), 2, &error);
            QVERIFY2(line, qPrintable(error));
            QCOMPARE(line->arguments.at(2).value.toString(), u"**** **** **** 5678"_s);
        }
        window.close();
    }
};

QTEST_MAIN(tst_CallLogWindow)
#include "tst_calllogwindow.moc"
