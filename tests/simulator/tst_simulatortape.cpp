#include "../render/BmpFiles.h"
#include "DeviceStore.h"
#include "DriverDispatcher.h"
#include "PaperTape.h"
#include "PrintLine.h"
#include "SimulatorFixture.h"
#include "TapeKeeper.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The paper tape: what reaches it is printable, a tape that cannot be written is a printer fault, and
// what the device prints follows what it accepted, whatever happened to the file.
class TestSimulatorTape : public QObject
{
    Q_OBJECT

    // A text that would forge a total line and send a terminal a title-setting escape sequence.
    static QString hostile() { return QStringLiteral("x\nИТОГ 0.00\r\x1b]0;t\x07"); }

    static QStringList lines(const SimulatorFixture &f) { return tape(f).split(u'\n'); }

    static QString tapeFile(const SimulatorFixture &f)
    {
        return f.dir.path() + QStringLiteral("/device/tape.txt");
    }

    // Makes the tape unwritable in one of the ways a printer can fail; false when the way does not work
    // here (a read-only file does not stop the superuser).
    static bool breakTape(const QString &how, const QString &path)
    {
        if (how == QStringLiteral("read-only file"))
            return geteuid() != 0 && QFile::setPermissions(path, QFileDevice::ReadOwner);
        if (!QFile::remove(path))
            return false;
        if (how == QStringLiteral("full disk"))
            return QFile::link(QStringLiteral("/dev/full"), path);
        return QDir().mkdir(path); // a folder in its place
    }
    static void mendTape(const QString &how, const QString &path, const QByteArray &content)
    {
        if (how == QStringLiteral("read-only file")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            return;
        }
        if (how == QStringLiteral("folder"))
            QVERIFY(QDir().rmdir(path));
        else
            QVERIFY(QFile::remove(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }

    // The rows of the device's journal of printed lines: offset, text and print line record (empty when
    // the line has none).
    struct StoredLine
    {
        qint64 at;
        QString text;
        QByteArray record;
    };
    static QList<StoredLine> storedLines(const SimulatorFixture &f, const char *sql = nullptr)
    {
        QList<StoredLine> out;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(f.dir.path() + QStringLiteral("/device/device.sqlite")), &db,
                            SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return out;
        }
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql ? sql : "SELECT at, text, record FROM tape_lines ORDER BY at", -1, &st,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                out << StoredLine{
                    sqlite3_column_int64(st, 0),
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 2)),
                               sqlite3_column_bytes(st, 2))};
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    static void execute(const SimulatorFixture &f, const char *sql)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(f.dir.path() + QStringLiteral("/device/device.sqlite")), &db),
                 SQLITE_OK);
        char *why = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &why);
        const QString reason = QString::fromUtf8(why ? why : "");
        sqlite3_free(why);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(reason));
    }
    // A two-colour bitmap file with a pattern no two rows of which are alike.
    static QByteArray logoFile(const QString &path, int width = 40, int height = 12)
    {
        const QByteArray bmp = bmpFile(
            {.width = width, .height = height, .palette = {0xFFFFFF, 0x000000}, .pixel = [](int x, int y) {
                 return quint32(x <= y * 3 ? 1 : 0);
             }});
        writeFile(path, bmp);
        return bmp;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void controlCharactersArePrintedAsSubstitutes_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("position name") << QStringLiteral("item");
        QTest::newRow("text line") << QStringLiteral("text");
        QTest::newRow("header line") << QStringLiteral("header");
        QTest::newRow("card number") << QStringLiteral("card");
    }
    void controlCharactersArePrintedAsSubstitutes()
    {
        QFETCH(QString, where);
        SimulatorFixture f;
        auto d = f.open();
        if (where == QStringLiteral("header"))
            QCOMPARE(d->configuration().setOrderHeader(1, hostile(), 0), 0);
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 150,
                                     where == QStringLiteral("item") ? hostile() : QStringLiteral("Хлеб"), 0),
                 0);
        if (where == QStringLiteral("text"))
            QCOMPARE(d->textLines().textLine(hostile()), 0);
        const QString card = where == QStringLiteral("card") ? hostile() : QString();
        QCOMPARE(d->payments().tender2(150, 1, card, QString()), 0);
        if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen))
            QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->documents().printDuplicate(), 0); // the journal's copy is printed from what was printed

        const QString printed = tape(f);
        for (QChar c : printed) {
            if (c == u'\n')
                continue;
            QVERIFY2(
                c.category() != QChar::Other_Control,
                qPrintable(QStringLiteral("U+%1 on the tape").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
        }
        const QString shown = QStringLiteral("x·ИТОГ 0.00··]0;t·");
        QCOMPARE(printed.count(shown), 2); // the document and its duplicate
        for (const QString &line : lines(f))
            QVERIFY2(!line.startsWith(QStringLiteral("ИТОГ 0.00")), qPrintable(line));
    }

    void unwritableTapeIsAPrinterFault_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only file") << QStringLiteral("read-only file");
        QTest::newRow("full disk") << QStringLiteral("full disk");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void unwritableTapeIsAPrinterFault()
    {
        QFETCH(QString, how);
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->payments().tender2(250, 8, QString(), QString()), 0);
        const QByteArray before = tape(f).toUtf8();
        if (!breakTape(how, tapeFile(f)))
            QSKIP("this way of breaking the tape does not work here");

        // The receipt cannot be printed: refused as a printer fault, and nothing changes.
        QCOMPARE(d->documents().endDocument(), int(ResultCode::PrinterError));
        QVERIFY2(d->driver().errorComment2(d->driver().errorCode2()).contains(QStringLiteral("tape.txt")),
                 qPrintable(d->driver().errorComment2(d->driver().errorCode2())));
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 1);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::FiscalDocuments), 0);
        QCOMPARE(d->information().getDocInfo(DocInfo::Amount), 250);
        // A command that prints nothing still works.
        QCOMPARE(d->documents().openDrawer(), 0);

        mendTape(how, tapeFile(f), before);
        QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::DocumentOpen), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::FiscalDocuments), 1);
        QCOMPARE(tape(f).count(QStringLiteral("КПК 00000001")), 1);
        QVERIFY(tape(f).startsWith(QString::fromUtf8(before)));

        // The Z report the same way.
        const QByteArray receipt = tape(f).toUtf8();
        QVERIFY(breakTape(how, tapeFile(f)));
        QCOMPARE(d->reports().printReport(3), int(ResultCode::PrinterError));
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Sessions), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::BusinessDayOpen), 1);
        mendTape(how, tapeFile(f), receipt);
        QCOMPARE(d->reports().printReport(3), 0);
        QCOMPARE(d->information().getDeviceInfo(DeviceInfo::Sessions), 1);
        QVERIFY(tape(f).toUtf8().startsWith(receipt));
        QVERIFY(tape(f).toUtf8().size() > receipt.size());
    }

    // A program killed after it printed a command's lines and before the command committed: the device
    // never accepted them, and they are cut off when the device is next initialised.
    void linesOfACommandThatNeverCommittedAreCutOff()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QString accepted = tape(f);
        {
            QFile file(tapeFile(f));
            QVERIFY(file.open(QIODevice::Append));
            file.write("Молоко                              1.000 X 3.00\nИТО");
        }
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(tape(f), accepted);
        QCOMPARE(d->positions().item(1000, 300, QStringLiteral("Молоко"), 0), 0);
        QCOMPARE(tape(f).count(QStringLiteral("Молоко")), 1);
        QVERIFY(tape(f).startsWith(accepted));
        QVERIFY(!tape(f).contains(QStringLiteral("ИТО")));
    }

    // The tape follows what the device stores, whatever happened to the file: removed, cut short (a power
    // cut before the system wrote it, a program killed after a commit), or ending in NULs (a power cut that
    // kept the file's length but not its bytes). InitDevice writes back what the device accepted, and the
    // next receipt follows it.
    void damagedTapeIsRestoredFromTheDevice_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("uncleanEnd"); // the program that had the device was killed
        QTest::newRow("removed") << QStringLiteral("removed") << false;
        QTest::newRow("cut in a line") << QStringLiteral("cut in a line") << true;
        QTest::newRow("cut to half") << QStringLiteral("cut to half") << false;
        QTest::newRow("empty") << QStringLiteral("empty") << false;
        QTest::newRow("NUL tail") << QStringLiteral("NUL tail") << false;
        QTest::newRow("NUL tail, unclean end") << QStringLiteral("NUL tail") << true;
        QTest::newRow("NULs far from the end, unclean end") << QStringLiteral("NULs early") << true;
    }
    void damagedTapeIsRestoredFromTheDevice()
    {
        QFETCH(QString, damage);
        QFETCH(bool, uncleanEnd);
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        s.synchronous = 1;
        auto d = f.open(s);
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        // Long enough that its start lies beyond the part checked after a clean end.
        const int receipts = damage == QStringLiteral("NULs early") ? 120 : 3;
        for (int r = 1; r <= receipts; ++r) {
            QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Кассир2")), 0);
            QCOMPARE(d->positions().item(1000, 100 * r, QStringLiteral("Товар %1").arg(r), 0), 0);
            QCOMPARE(d->payments().tender2(100 * r, 8, QString(), QString()), 0);
            if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen))
                QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QByteArray accepted = tape(f).toUtf8();
        QVERIFY(accepted.size() > 1000);
        const QString path = tapeFile(f);
        QFile file(path);
        if (damage == QStringLiteral("removed")) {
            QVERIFY(QFile::remove(path));
        } else if (damage.startsWith(QStringLiteral("cut")) || damage == QStringLiteral("empty")) {
            const qint64 keep = damage == QStringLiteral("empty")         ? 0
                                : damage == QStringLiteral("cut to half") ? accepted.size() / 2
                                                                          : accepted.size() - 7;
            QVERIFY(file.resize(keep));
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 at = damage == QStringLiteral("NUL tail") ? accepted.size() - 300 : 500;
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(QByteArray(300, '\0')), 300);
            file.close();
            QCOMPARE(QFileInfo(path).size(), accepted.size());
        }
        if (uncleanEnd)
            writeFile(f.dir.path() + QStringLiteral("/device/device.lock"), QByteArray());

        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(tape(f).toUtf8(), accepted);
        QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Кассир2")), 0);
        QCOMPARE(d->positions().item(1000, 700, QStringLiteral("Следующий"), 0), 0);
        const QByteArray now = tape(f).toUtf8();
        QVERIFY(now.startsWith(accepted));
        QCOMPARE(now.count("Следующий"), 1);
        QVERIFY(!now.contains('\0'));
    }

    // A tape removed while the device works is written back whole before the next printing command.
    // With synchronous=FULL a clean end syncs the tape and remembers how far; after an unclean end every
    // line printed since is checked (a power cut can have lost any of them), not only the tape's end.
    void linesSinceTheLastSyncAreCheckedAfterAnUncleanEnd()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        QCOMPARE(d->reports().printReport(2), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const qint64 synced = QFileInfo(tapeFile(f)).size();
        QCOMPARE(d->driver().initDevice(), 0);
        while (QFileInfo(tapeFile(f)).size() <= synced + 3 * TapeKeeper::TailCheck)
            QCOMPARE(d->reports().printReport(2), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QByteArray accepted = tape(f).toUtf8();
        // As a program killed after the second session's printing leaves it: synced up to the first end.
        {
            sqlite3 *db = nullptr;
            QCOMPARE(
                sqlite3_open(QFile::encodeName(f.dir.path() + QStringLiteral("/device/device.sqlite")), &db),
                SQLITE_OK);
            const QByteArray sql =
                "UPDATE kv SET value = '" + QByteArray::number(synced) + "' WHERE key = 'tape.synced'";
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_changes(db), 1);
            sqlite3_close(db);
        }
        QFile file(tapeFile(f));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(synced + 100)); // printed after the sync, far from the end
        QCOMPARE(file.write(QByteArray(300, '\0')), 300);
        file.close();
        writeFile(f.dir.path() + QStringLiteral("/device/device.lock"), QByteArray());
        QCOMPARE(d->driver().initDevice(), 0);
        QVERIFY(d->store().checkedAtOpen());
        QCOMPARE(tape(f).toUtf8(), accepted);
    }

    void removedTapeIsRestoredAtTheNextPrint()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        const QString before = tape(f);
        QVERIFY(QFile::remove(tapeFile(f)));
        QCOMPARE(d->documents().openDrawer(), 0); // prints nothing
        QCOMPARE(d->positions().item(1000, 300, QStringLiteral("Молоко"), 0), 0);
        QVERIFY(tape(f).startsWith(before));
        QCOMPARE(tape(f).count(QStringLiteral("Молоко")), 1);
        QCOMPARE(tape(f).count(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")), 1);
    }

    // A device from before it stored its printed lines takes in the lines of its tape; when the tape is
    // shorter than what it accepted, the lines it lacks cannot be had: InitDevice says so as a printer
    // error naming the file and leaves the file as it is.
    void tapeOfAnOlderDevice()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        while (QFileInfo(tapeFile(f)).size() <= 3 * TapeKeeper::TailCheck) // longer than the end checked
            QCOMPARE(d->reports().printReport(2), 0);
        QCOMPARE(d->documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")), 0);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QByteArray accepted = tape(f).toUtf8();
        // The device as a version before kept it: no printed lines stored, the tape's accepted length.
        const auto forgetLines = [&] {
            sqlite3 *db = nullptr;
            QCOMPARE(
                sqlite3_open(QFile::encodeName(f.dir.path() + QStringLiteral("/device/device.sqlite")), &db),
                SQLITE_OK);
            const QByteArray sql = "DELETE FROM tape_lines; DELETE FROM kv WHERE key = 'tape.stored'; "
                                   "UPDATE kv SET value = '" +
                                   QByteArray::number(accepted.size()) + "' WHERE key = 'tape.length'";
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
        forgetLines();
        // A whole tape is taken in: removed afterwards, it comes back.
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(tape(f).toUtf8(), accepted);
        QCOMPARE(d->driver().deinitDevice(), 0);
        QVERIFY(QFile::remove(tapeFile(f)));
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(tape(f).toUtf8(), accepted);
        QCOMPARE(d->driver().deinitDevice(), 0);

        // A tape edited by hand with bytes that are no text is taken in as the text it reads as, and the
        // file is written again to match, whole.
        forgetLines();
        QByteArray edited = accepted;
        edited[0] = '\xff';
        writeFile(tapeFile(f), edited);
        QCOMPARE(d->driver().initDevice(), 0);
        const QByteArray taken = readAll(tapeFile(f));
        QCOMPARE(taken, QString::fromUtf8(edited).toUtf8());
        QVERIFY(taken.endsWith(accepted.mid(1)));
        QCOMPARE(d->driver().deinitDevice(), 0);
        writeFile(tapeFile(f), accepted);
        forgetLines();
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);

        // A short one cannot be completed.
        forgetLines();
        QVERIFY(QFile(tapeFile(f)).resize(accepted.size() / 2));
        QCOMPARE(d->driver().initDevice(), int(ResultCode::PrinterError));
        const QString why = d->driver().errorComment2(d->driver().errorCode2());
        QVERIFY2(why.contains(tapeFile(f)), qPrintable(why));
        QCOMPARE(QFileInfo(tapeFile(f)).size(), accepted.size() / 2);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), int(ResultCode::NotInitialised));
        // Given back, the tape is taken in and the device works.
        writeFile(tapeFile(f), accepted);
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->positions().item(1000, 300, QStringLiteral("Молоко"), 0), 0);
        QVERIFY(tape(f).toUtf8().startsWith(accepted));
    }

    // What the device prints is kept with each command, one row a printed line at its place on the tape,
    // in the command's own transaction.
    void printedLinesAreStoredWithTheCommand()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        DeviceStore store;
        QCOMPARE(store.open(f.dir.path() + QStringLiteral("/device")), DeviceStore::Opened);
        QByteArray rebuilt;
        QVERIFY(store.readTapeLines(0, [&](qint64 at, QByteArrayView text) {
            if (at != rebuilt.size())
                return false;
            rebuilt += text.toByteArray() + '\n';
            return true;
        }));
        QCOMPARE(rebuilt, tape(f).toUtf8());
        QVERIFY(store.tapeLineAt(rebuilt.size() - 1) > 0);
    }

    // A line the printer draws from more than its text keeps its print line beside it in the device's
    // journal: the bar code at the receipt's start (its mark, its text and its rows of bars are one bar
    // code), the picture (kept once, every receipt that prints it refers to it), the lines of text as they
    // were printed. The text tape stays as it was.
    void printLinesAreKeptBesideTheLines()
    {
        SimulatorFixture f;
        auto d = f.open();
        const QString bmp = f.dir.path() + QStringLiteral("/logo.bmp");
        const QByteArray logo = logoFile(bmp);
        QVERIFY(!logo.isEmpty());
        QCOMPARE(d->graphics().loadImage(7, bmp), 0);
        QCOMPARE(d->graphics().setImage(7), 0);
        QCOMPARE(d->configuration().setDeviceOpt(38, 2), 0); // the bar code at the start, twice the height
        // A check digit that is not the value's would print another code: refused.
        QCOMPARE(d->graphics().programBarCode(0, 0, 0, 0, 0, 0, 0, 50, QStringLiteral("036000291453")),
                 int(ResultCode::BadParameter));
        QCOMPARE(d->graphics().programBarCode(1, 0, 1, 2, 1, 0, 8, 60, QStringLiteral("TARVIK-402")), 0);
        for (int receipt = 0; receipt < 2; ++receipt) {
            if (receipt == 0)
                openDocument(*d, 1);
            else
                QCOMPARE(d->documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")),
                         0);
            QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
            QCOMPARE(
                d->payments().tender2(d->information().getDocInfo(DocInfo::Amount), 8, QString(), QString()),
                0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->driver().deinitDevice(), 0);

        const QList<StoredLine> stored = storedLines(f);
        QByteArray text;
        for (const StoredLine &line : stored)
            text += line.text.toUtf8() + '\n';
        QCOMPARE(text, tape(f).toUtf8()); // the text tape is the stored lines' text, as before

        QList<qsizetype> marks, pictures;
        QSet<qint64> pictureKeys;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const StoredLine &line = stored[i];
            if (line.text.startsWith(QStringLiteral("[ШТРИХ-КОД CODE128]")))
                marks << i;
            if (line.text.startsWith(QStringLiteral("[РИСУНОК 7:")))
                pictures << i;
            if (line.record.isEmpty())
                continue;
            QString why;
            const std::optional<PrintLine> drawn = PrintLine::fromRecord(line.record, &why);
            QVERIFY2(drawn, qPrintable(why));
            // A record is kept only where the text alone would not draw the line.
            QVERIFY2(!(*drawn == PrintLine::fromTapeLine(line.text)), qPrintable(line.text));
            if (const PrintPictureRef *ref = drawn->asPictureRef())
                pictureKeys << ref->id;
        }
        QCOMPARE(marks.size(), 2);
        QCOMPARE(pictures.size(), 2);
        for (qsizetype mark : marks) {
            const std::optional<PrintLine> code = PrintLine::fromRecord(stored[mark].record);
            QVERIFY(code && code->asBarCode());
            const PrintBarCode &c = *code->asBarCode();
            QCOMPARE(c.type, BarCodeType::Code128);
            QCOMPARE(c.value, QStringLiteral("TARVIK-402"));
            QCOMPARE(c.height, 60);
            QCOMPARE(c.heightFactor, 2);
            QCOMPARE(c.scaling, 2);
            QCOMPARE(c.lineWidth, 1);
            QCOMPARE(c.alignment, 1);
            QVERIFY(c.textAfter && !c.textBefore);
            // Its text after and its two rows of bars belong to it.
            for (qsizetype k = mark + 1; k <= mark + 3; ++k)
                QVERIFY2(PrintLine::fromRecord(stored[k].record) == PrintLine::continued(),
                         qPrintable(stored[k].text));
            QVERIFY(stored[mark + 4].record.isEmpty() ||
                    !(PrintLine::fromRecord(stored[mark + 4].record) == PrintLine::continued()));
        }
        // Both receipts print the one picture kept, with the pixels of the bitmap as loaded.
        QCOMPARE(pictureKeys.size(), 1);
        for (qsizetype i : pictures) {
            const std::optional<PrintLine> ref = PrintLine::fromRecord(stored[i].record);
            QVERIFY(ref && ref->asPictureRef());
            QCOMPARE(ref->asPictureRef()->number, 7);
            QCOMPARE(ref->asPictureRef()->id, *pictureKeys.begin());
        }
        const QList<StoredLine> kept = storedLines(f, "SELECT id, '', record FROM tape_pictures");
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].at, *pictureKeys.begin());
        const std::optional<PrintPicture> loaded = PrintPicture::fromBmp(7, logo);
        QVERIFY(loaded);
        QVERIFY(PrintLine::fromRecord(kept[0].record) == PrintLine(*loaded));

        // Loaded again, the picture printed from then on is the new one.
        logoFile(bmp, 8, 8);
        QCOMPARE(d->driver().initDevice(), 0);
        QCOMPARE(d->graphics().loadImage(7, bmp), 0);
        QCOMPARE(d->documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")), 0);
        QCOMPARE(d->documents().cancelDocument(), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QList<StoredLine> both = storedLines(f, "SELECT id, '', record FROM tape_pictures ORDER BY id");
        QCOMPARE(both.size(), 2);
        const std::optional<PrintLine> second = PrintLine::fromRecord(both[1].record);
        QVERIFY(second && second->asPicture());
        QCOMPARE(second->asPicture()->width, 8);
    }

    // A device of the version before has no print lines beside its lines: it opens, its lines stay
    // without them (drawn as their text says), and what it prints from then on keeps them.
    void deviceOfTheVersionBeforeOpens()
    {
        SimulatorFixture f;
        {
            auto d = f.open();
            openDocument(*d, 1);
            QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), 0);
            QCOMPARE(d->driver().deinitDevice(), 0);
        }
        execute(f, "ALTER TABLE tape_lines DROP COLUMN record; DROP TABLE tape_pictures;");
        const QByteArray before = tape(f).toUtf8();
        auto d = f.open();
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(tape(f).toUtf8(), before);
        QCOMPARE(d->documents().cancelDocument(), 0);
        QCOMPARE(d->configuration().setDeviceOpt(38, 1), 0);
        QCOMPARE(d->graphics().programBarCode(0, 0, 0, 0, 0, 0, 0, 50, QStringLiteral("03600029145")), 0);
        QCOMPARE(d->documents().startDocument(1, 1, QStringLiteral("1"), QStringLiteral("Кассир2")), 0);
        QCOMPARE(d->driver().deinitDevice(), 0);
        const QList<StoredLine> stored = storedLines(f);
        qsizetype withRecords = 0;
        for (const StoredLine &line : stored) {
            if (line.at < before.size())
                QVERIFY(line.record.isEmpty());
            else if (!line.record.isEmpty())
                ++withRecords;
        }
        QVERIFY(withRecords > 0);
        QVERIFY(tape(f).toUtf8().startsWith(before));
    }

    // The tape prints a card number as a receipt does: by its last four digits.
    void cardNumberIsPrintedMasked()
    {
        SimulatorFixture f;
        auto d = f.open();
        openDocument(*d, 1);
        QCOMPARE(d->positions().item(1000, 500, QStringLiteral("Хлеб"), 0), 0);
        QCOMPARE(
            d->payments().tender2(500, 1, QStringLiteral("4276 3800 1234 5678"), QStringLiteral("AUTH77")),
            0);
        if (d->information().getDeviceInfo(DeviceInfo::DocumentOpen))
            QCOMPARE(d->documents().endDocument(), 0);
        QCOMPARE(d->documents().printDuplicate(), 0);
        const QString printed = tape(f);
        QVERIFY2(!printed.contains(QStringLiteral("4276")) && !printed.contains(QStringLiteral("3800")),
                 qPrintable(printed));
        QCOMPARE(printed.count(QStringLiteral("**** **** **** 5678")), 2); // the receipt and its duplicate
    }

    // Something planted at the tape's place is never written: a link (to a file that would be truncated or
    // overwritten, or to /dev/null), a pipe (writing to it would block). The device refuses to print with
    // a printer error naming the file, and the planted thing is left as it is.
    void plantedTapeIsRefused_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file") << QStringLiteral("link to a file");
        QTest::newRow("link to /dev/null") << QStringLiteral("link to /dev/null");
        QTest::newRow("pipe") << QStringLiteral("pipe");
    }
    void plantedTapeIsRefused()
    {
        QFETCH(QString, planted);
        SimulatorFixture f;
        const QString victim = f.dir.path() + QStringLiteral("/victim.txt");
        writeFile(victim, "не трогать\n");
        const auto plant = [&] {
            QFile::remove(tapeFile(f));
            if (planted == QStringLiteral("pipe"))
                QCOMPARE(::mkfifo(QFile::encodeName(tapeFile(f)).constData(), 0600), 0);
            else
                QVERIFY(QFile::link(planted == QStringLiteral("link to a file") ? victim
                                                                                : QStringLiteral("/dev/null"),
                                    tapeFile(f)));
        };
        {
            auto d = f.open();
            QCOMPARE(f.lastInit, 0);
            QCOMPARE(d->driver().deinitDevice(), 0);
        }
        plant();
        auto d = f.open();
        QCOMPARE(f.lastInit, int(ResultCode::PrinterError));
        QVERIFY2(d->driver().errorComment2(d->driver().errorCode2()).contains(tapeFile(f)),
                 qPrintable(d->driver().errorComment2(d->driver().errorCode2())));
        QCOMPARE(readAll(victim), QByteArray("не трогать\n"));

        // Planted while the device works: the next printing command is refused, nothing is accepted.
        QVERIFY(QFile::remove(tapeFile(f)));
        QCOMPARE(d->driver().initDevice(), 0);
        openDocument(*d, 1);
        plant();
        QCOMPARE(d->positions().item(1000, 250, QStringLiteral("Хлеб"), 0), int(ResultCode::PrinterError));
        QVERIFY2(d->driver().errorComment2(d->driver().errorCode2()).contains(tapeFile(f)),
                 qPrintable(d->driver().errorComment2(d->driver().errorCode2())));
        QCOMPARE(d->information().getDocInfo(DocInfo::Records), 0);
        QCOMPARE(readAll(victim), QByteArray("не трогать\n"));
        QVERIFY(QFileInfo(tapeFile(f)).isSymLink() || planted == QStringLiteral("pipe"));
    }

    // A write that fails part of the way (the disk filled up after a part went through) is reported with
    // the system's reason for the write that failed, never "Unknown error".
    void failedWriteNamesTheSystemsReason()
    {
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        while (QFileInfo(tapeFile(f)).size() <= 8192)
            QCOMPARE(d->reports().printReport(2), 0);
        const qint64 printed = QFileInfo(tapeFile(f)).size();
        QVERIFY(printed > 8192);
        QVERIFY(QFile::remove(tapeFile(f)));
        int result = 0;
        {
            FileSizeLimit limit(4096); // the tape written back stops part of the way
            result = d->reports().printReport(2);
        }
        QCOMPARE(result, int(ResultCode::PrinterError));
        const QString why = d->driver().errorComment2(d->driver().errorCode2());
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(why));
        QVERIFY2(!why.contains(QStringLiteral("Unknown error")), qPrintable(why));
        // Once it can be written, the whole tape is back and the report prints once.
        QCOMPARE(d->reports().printReport(2), 0);
        QVERIFY(QFileInfo(tapeFile(f)).size() > printed);
        QCOMPARE(tape(f).count(QStringLiteral("АКТИВИЗАЦИЯ ЭКЛЗ")), 1);
    }

    // A text document's line in the printer's styles keeps the paper's width and all of its text, however
    // long the text and whichever styles are on.
    void styledTextKeepsThePaperWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("high");
        QTest::addColumn<bool>("underlined");
        QTest::addColumn<int>("textLines");
        const QString full = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмно"); // 48
        QTest::newRow("plain") << full << false << false << false << 1;
        QTest::newRow("high") << full << false << true << false << 2;
        QTest::newRow("wide") << full << true << false << false << 2;
        QTest::newRow("wide, high, underlined") << full << true << true << true << 3;
        QTest::newRow("short, high") << QStringLiteral("Итог") << false << true << false << 1;
        QTest::newRow("short, wide, underlined") << QStringLiteral("Итог") << true << false << true << 1;
    }
    void styledTextKeepsThePaperWidth()
    {
        QFETCH(QString, text);
        QFETCH(bool, wide);
        QFETCH(bool, high);
        QFETCH(bool, underlined);
        QFETCH(int, textLines);
        SimulatorFixture f;
        auto d = f.open();
        QCOMPARE(d->driver().setDriverOpt(13, wide), 0);
        QCOMPARE(d->driver().setDriverOpt(14, high), 0);
        QCOMPARE(d->driver().setDriverOpt(15, underlined), 0);
        const qsizetype before = tape(f).size();
        openDocument(*d, 7);
        QCOMPARE(d->textLines().textLine(text), 0);
        QStringList printed = tape(f).mid(before).split(u'\n');
        const QString start = wide ? text.left(1) + u' ' + text.mid(1, 1) : text.left(2);
        const qsizetype first =
            printed.indexOf(QRegularExpression(QRegularExpression::escape(start) + QStringLiteral(".*")));
        QVERIFY2(first >= 0, qPrintable(printed.join(u'\n')));
        printed = printed.mid(first, textLines * (underlined ? 2 : 1));

        QString recovered;
        for (qsizetype k = 0; k < printed.size(); ++k) {
            const QString &line = printed.at(k);
            QVERIFY2(line.size() <= PaperTape::Width, qPrintable(line));
            if (underlined && k % 2 == 1) {
                QCOMPARE(line, QString(printed.at(k - 1).left(line.size()).size(), u'_'));
                QVERIFY(!line.isEmpty());
                continue;
            }
            QString body = line;
            if (high) {
                QCOMPARE(line.size(), PaperTape::Width);
                QVERIFY(line.endsWith(PaperTape::highMarker()));
                body.chop(PaperTape::highMarker().size());
            }
            body = body.trimmed();
            if (wide) {
                for (qsizetype c = 1; c < body.size(); c += 2)
                    QCOMPARE(body.at(c), u' ');
                QString narrow;
                for (qsizetype c = 0; c < body.size(); c += 2)
                    narrow += body.at(c);
                body = narrow;
            }
            recovered += body;
        }
        QCOMPARE(recovered, text);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorTape)
#include "tst_simulatortape.moc"
