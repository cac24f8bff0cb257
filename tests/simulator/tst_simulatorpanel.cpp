/*
 * Runs a SimulatorPanel and a ModuleDriver on the same fresh data directory in each test and
 * checks what passes between them: the driver's commands show on the panel's tape, document list
 * and memory tables, and the panel's fault switches, clock buttons and model fields take effect in
 * the device's later commands. panel() resets the simulator's registry key and names a new
 * directory, and every test that drives the device calls it before connect() starts the driver.
 * Other tests drive the tape page alone: exports, an export cut short by a file-size limit, and a
 * long tape read in pieces. cleanup fails any test that leaves a window open.
 */
#include "ClockPage.h"
#include "DeviceReplacement.h"
#include "MemoryPage.h"
#include "ModalHelper.h"
#include "ModuleDriver.h"
#include "PaperTape.h"
#include "PaperView.h"
#include "ReceiptRenderer.h"
#include "Registry.h"
#include "SimulatorPanel.h"
#include "StatusLine.h"
#include "TapeExport.h"
#include "TapeFollower.h"
#include "TapeIndex.h"
#include "TapePage.h"
#include "TestFiles.h"
#include "TestPrompts.h"
#include "WindowChecks.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The panel beside a program that drives the simulated registrar through drvtest's binding (the driver
// module loaded through the C contract), both on the panel's own data directory: what the device prints
// shows on the panel's tape, the panel's switches reach the device at its next command, its memory
// tables show the documents made, and "Новое устройство" keeps a backup.
class TestSimulatorPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_data; // the data directory of the current test
    // Counts the panels made, so each one gets its own directory under m_home: device1, device2
    // and so on.
    int m_devices = 0;

    // Writes one value under the simulator's key and syncs at once. A failing QVERIFY here returns
    // only from setSetting, so the calling test records the failure and goes on.
    static void setSetting(const QString &name, const RegistryValue &value)
    {
        Registry reg(Registry::CurrentUser);
        QVERIFY(reg.setValue(SimulatorSettings::keyPath(), name, value));
        QVERIFY2(reg.sync(), qPrintable(reg.errorString()));
    }

    // A panel on a data directory of its own, the registry holding nothing else for the simulator.
    std::unique_ptr<SimulatorPanel> panel()
    {
        // The counter is bumped before use, so no two panels in a run share a directory or its
        // tape.
        m_data = m_home.path() + u"/device%1"_s.arg(++m_devices);
        {
            Registry reg(Registry::CurrentUser);
            // Removing the key first drops any switch, offset or failing command an earlier test
            // left, so DataDirectory and Synchronous are the only values the new panel finds.
            reg.removeKey(SimulatorSettings::keyPath());
            reg.setValue(SimulatorSettings::keyPath(), u"DataDirectory"_s, RegistryValue::string(m_data));
            reg.setValue(SimulatorSettings::keyPath(), u"Synchronous"_s, RegistryValue::dwordValue(1));
            // A failed sync is only logged; the test then fails on what the panel shows, not here.
            if (!reg.sync())
                qWarning("%s", qPrintable(reg.errorString()));
        }
        return std::make_unique<SimulatorPanel>();
    }

    // drvtest's binding on the simulated registrar, initialised as the start window does it.
    static std::shared_ptr<Driver> connect()
    {
        auto driver =
            std::make_shared<ModuleDriver>(QStringLiteral(TARVIK_SIMULATOR_MODULE), u"QRM.Tarvik402TK.1"_s);
        driver->call(u"SetPassword"_s, QStringLiteral(TARVIK_DEFAULT_PASSWORD));
        driver->call(u"SetStartupOpt"_s, qint32(1), qint32(1));
        driver->call(u"SetStartupOpt"_s, qint32(101), qint32(1));
        // A failed InitDevice is only logged; the test's own checks fail on the calls that follow.
        const int init = driver->call(u"InitDevice"_s);
        if (init != 0)
            qWarning("InitDevice: %d", init);
        return driver;
    }

    // A paid sale receipt of one position.
    static void sell(Driver &d, const QString &name, qint32 price)
    {
        QCOMPARE(d.call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(d.call(u"Item"_s, qint32(1000), price, name, qint32(1)), 0);
        QCOMPARE(d.call(u"Tender2"_s, double(price), qint32(8), QString(), QString()), 0);
        d.call(u"EndDocument"_s); // ends by itself on models that close a paid receipt
        // Info item 102 reads 1 in paperChangeKeepsTheReceipt while a receipt is open, so 0 here
        // shows the receipt was closed however it ended.
        QCOMPARE(d.deviceInfo(102).toInt(), 0);
    }

    // Looks a widget up by object name; when none exists it logs the class and name wanted and
    // returns null, so the log says which control was missing.
    template <typename T> static T *child(QWidget *w, const QString &name)
    {
        T *found = w->findChild<T *>(name);
        if (!found)
            qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return found;
    }

    // One string per document, from columns 1, 2 and 4 of the tape page's model joined by '|': a
    // sale gives "0001|ПРОДАЖА|123.45", a report has empty ends, as in "|ОТКРЫТИЕ СМЕНЫ 1|".
    static QStringList documentRows(SimulatorPanel *p)
    {
        QStringList rows;
        const QAbstractItemModel *list = p->tapePage()->documentModel();
        for (int i = 0; i < list->rowCount(); ++i)
            rows << u"%1|%2|%3"_s.arg(list->index(i, 1).data().toString(),
                                      list->index(i, 2).data().toString(),
                                      list->index(i, 4).data().toString());
        return rows;
    }

    // Everything the tape's view shows, from the first line to the last.
    static QStringList viewLines(SimulatorPanel *p)
    {
        PaperView &view = p->tapePage()->view();
        // The view is refreshed before its lines are taken, and then every line from 0 to end() is
        // returned.
        view.refresh();
        return view.lines(0, view.end());
    }

    // An unreadable file gives an empty list; blank lines are dropped by SkipEmptyParts, and
    // tapeFollowsOutput compares this with the view's lines as they stand.
    static QStringList fileLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Adds to the current selection instead of replacing it; the Rows flag selects each whole row
    // though only its column-0 index is given.
    static void select(SimulatorPanel *p, const QList<int> &rows)
    {
        auto *list = child<QTreeView>(p, u"DocumentList"_s);
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void initTestCase()
    {
        // Fixed so texts the panel formats, such as the device time and the clock offset, are
        // compared under one locale whatever the machine's.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_home.isValid());
    }

    // Each test fails if closeLeftWindows() reports anything but 0.
    void cleanup() { QCOMPARE(closeLeftWindows(), 0); }

    void tapeFollowsOutput()
    {
        auto p = panel();
        auto d = connect();
        // QTRY_ checks keep running the event loop until they hold or time runs out; what the
        // device prints reaches the panel only as events are processed.
        QTRY_VERIFY(viewLines(p.get()).join(u'\n').contains(u"АКТИВИЗАЦИЯ ЭКЛЗ"_s));
        QCOMPARE(d->call(u"SetDeviceOpt"_s, qint32(13), qint32(1)), 0); // the total in bold
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        QCOMPARE(d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(12345), u"Хлеб"_s, qint32(1)), 0);
        // An open receipt shows as it prints.
        QTRY_VERIFY(viewLines(p.get()).join(u'\n').contains(u"Хлеб"_s));
        // The third row is the receipt still open: its kind says it is printing and the amount
        // column is still empty.
        QTRY_COMPARE(documentRows(p.get()).value(2), u"0001|ПРОДАЖА (печатается)|"_s);
        QCOMPARE(d->call(u"Tender2"_s, double(12345), qint32(8), QString(), QString()), 0);
        d->call(u"EndDocument"_s);
        // Once paid and closed the sale shows its total; prices are in hundredths, so 12345 shows
        // as 123.45.
        QTRY_COMPARE(documentRows(p.get()), (QStringList{u"|АКТИВИЗАЦИЯ ЭКЛЗ|"_s, u"|ОТКРЫТИЕ СМЕНЫ 1|"_s,
                                                         u"0001|ПРОДАЖА|123.45"_s}));
        // The view shows the file's lines; the bold total is a bold line.
        const QStringList lines = fileLines(m_data + u"/tape.txt"_s);
        QCOMPARE(viewLines(p.get()), lines);
        // The total line starts with "ИТОГ " and ends with the marker "[Ж]"; TapeExport must read
        // such a line as bold.
        const int total = int(lines.indexOf(QRegularExpression(u"^ИТОГ .*\\[Ж\\]$"_s)));
        QVERIFY(total > 0);
        QCOMPARE(TapeExport::kindOf(lines.at(total)), TapeExport::LineKind::Bold);
        // Following: the view is at the end of the tape.
        PaperView &view = p->tapePage()->view();
        // The scroll bar at its maximum is how following the tape shows: the view stays on the
        // last line.
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        QVERIFY(view.visibleLines().contains(lines.last()));
    }

    void documentListJumpsToDocument()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000);
        sell(*d, u"Молоко"_s, 7000);
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
        QTRY_COMPARE(documentRows(p.get()).size(), 5);
        auto *list = child<QTreeView>(p.get(), u"DocumentList"_s);
        list->setCurrentIndex(list->model()->index(3, 0));                 // the second receipt
        QVERIFY(!child<QCheckBox>(p.get(), u"FollowTape"_s)->isChecked()); // the view stays there
        // Row 3 of the list and documents()[3] are the same document, so the list's order is the
        // index's order.
        const TapeDocument &doc = p->tapePage()->index().documents()[3];
        PaperView &view = p->tapePage()->view();
        // The view marks the document's byte range, from firstByte up to endByte.
        QCOMPARE(view.markedFrom(), doc.firstByte);
        QCOMPARE(view.markedTo(), doc.endByte);
        QVERIFY(view.top() <= doc.firstByte);
        const QStringList marked = view.lines(view.markedFrom(), view.markedTo());
        QCOMPARE(marked.size(), doc.lastLine - doc.firstLine + 1);
        QCOMPARE(marked, p->tapePage()->documentLines({3}));
        QVERIFY(marked.join(u'\n').contains(u"Молоко"_s));
        // The marked range holds the second receipt and nothing of the first.
        QVERIFY(!marked.join(u'\n').contains(u"Хлеб"_s));
    }

    void exportWritesReadableFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("selectedOnly");
        QTest::newRow("whole tape, PDF") << u"day.pdf"_s << false;
        QTest::newRow("whole tape, PNG") << u"day.png"_s << false;
        QTest::newRow("selected, PDF") << u"chosen.pdf"_s << true;
        QTest::newRow("selected, PNG") << u"chosen.png"_s << true;
    }
    void exportWritesReadableFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, selectedOnly);
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000);
        sell(*d, u"Молоко"_s, 7000);
        // Four rows: the two reports every new device prints, then the two sales.
        QTRY_COMPARE(documentRows(p.get()).size(), 4);
        // Rows 2 and 3 are the two sales; they are selected in every row of the data, though only
        // the selected-only exports use them.
        select(p.get(), {2, 3});
        const QStringList all = fileLines(m_data + u"/tape.txt"_s);
        const QStringList expected = selectedOnly ? p->tapePage()->documentLines({2, 3}) : all;
        // A selected-only export must hold fewer lines than the tape, or it could not be told from
        // a whole-tape export.
        QVERIFY(expected.size() < all.size() || !selectedOnly);
        // TestPrompts answers the save dialog with the path given to nextFileName and records each
        // question asked.
        TestPrompts prompts;
        const QString path = m_home.path() + u"/"_s + file;
        prompts.nextFileName(path);
        child<QPushButton>(p.get(), selectedOnly ? u"ExportSelected"_s : u"ExportAll"_s)->click();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().kind, u"save"_s);
        QCOMPARE(p->statusText(), u"Сохранено: %1"_s.arg(path));
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The tape may hold card numbers: the file is its owner's only.
        QCOMPARE(out.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QByteArray data = out.readAll();
        if (path.endsWith(u".pdf"_s)) {
            // A PDF is checked only by its header and its end marker, not by its text.
            QVERIFY(data.startsWith("%PDF-"));
            QVERIFY(data.contains("%%EOF"));
        } else {
            // The receipts as printed: the paper's width, a row of text at least a line of the printer.
            QImage image;
            QVERIFY(image.loadFromData(data, "PNG"));
            const ReceiptRenderer renderer(80);
            QCOMPARE(image.width(), renderer.geometry().paperDots);
            // At least one line pitch per exported line; the selected-only case is then held to
            // the renderer's exact height.
            QVERIFY(image.height() >= expected.size() * renderer.geometry().linePitch);
            if (selectedOnly) {
                // The two receipts as their lines print, each on its own paper.
                QList<QList<PrintLine>> receipts;
                // Each receipt is laid out as its own paper, so the image's height must equal the
                // layout of the two receipts together.
                for (size_t doc : {size_t(2), size_t(3)}) {
                    QList<PrintLine> lines;
                    for (const QString &line : p->tapePage()->documentLines({doc}))
                        lines << PrintLine::fromTapeLine(line);
                    receipts << lines;
                }
                QCOMPARE(image.height(), renderer.layout(receipts).height);
            }
        }
    }

    void exportOfNothingChosenRefused()
    {
        // No device is started here, so the document list is empty and nothing can be selected.
        auto p = panel();
        TestPrompts prompts;
        child<QPushButton>(p.get(), u"ExportSelected"_s)->click();
        // The refusal comes before any save dialog is shown.
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(p->statusText(), u"Ошибка: выберите документы в списке"_s);
        QString error;
        // exportTo also fails and fills error, which the button's click does not reach.
        QVERIFY(!p->tapePage()->exportTo(m_home.path() + u"/x.txt"_s, false, &error));
    }

    // An export that cannot be written whole (the disk filled up) leaves the file that was there as it
    // was, leaves nothing of its own behind, and says why.
    void failedExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("PDF") << u"day.pdf"_s;
        QTest::newRow("PNG") << u"day.png"_s;
    }
    void failedExportKeepsTheOldFile()
    {
        QFETCH(QString, file);
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        // Ten sales at 100 to 109 make a tape well over 2048 bytes, so the limited export below
        // cannot finish and the later one can be checked to exceed that size.
        for (int i = 0; i < 10; ++i)
            sell(*d, u"Товар %1"_s.arg(i), 100 + i);
        // Twelve rows: the two reports of a new device and the ten sales.
        QTRY_COMPARE(documentRows(p.get()).size(), 12);
        QTemporaryDir folder;
        const QString path = folder.filePath(file);
        const QByteArray old = "an earlier export, kept whole\n";
        writeFile(path, old);
        QString error;
        bool saved = true;
        {
            // Inside this block writes past 2048 bytes fail with EFBIG, the error text checked
            // below; leaving the block lifts the limit again before the second export.
            FileSizeLimit limit(2048);
            saved = p->tapePage()->exportTo(path, false, &error);
        }
        QVERIFY(!saved);
        QVERIFY2(error.contains(path) && error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(error));
        QCOMPARE(readAll(path), old);
        // Hidden files are listed too, so a temporary file left beside the target would show here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        // With room, it is replaced whole.
        QVERIFY2(p->tapePage()->exportTo(path, false, &error), qPrintable(error));
        // With no limit the same call replaces the old file, and the size shows the whole tape
        // went in.
        QVERIFY(readAll(path).size() > 2048);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    }

    // A tape far longer than a day's opens at once: the window shows its end before the tape is read,
    // and its documents are found while the window goes on working.
    void longTapeOpensAtOnce()
    {
        auto p = panel();
        QTemporaryDir folder;
        const QString path = folder.filePath(u"tape.txt"_s);
        {
            auto d = connect(); // a day's documents to repeat, on the panel's data directory
            QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
            sell(*d, u"Хлеб"_s, 5000);
            QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
        }
        // One day's tape as the device wrote it, repeated below to build a long file.
        const QByteArray day = readAll(m_data + u"/tape.txt"_s);
        QVERIFY(day.size() > 500);
        QFile tape(path);
        QVERIFY(tape.open(QIODevice::WriteOnly));
        // Enough copies to pass 8 MiB: a 2000-byte day gives 8388608 / 2000 = 4194, plus 1 is 4195
        // copies.
        const int days = int(8 * 1024 * 1024 / day.size()) + 1;
        for (int i = 0; i < days; ++i)
            tape.write(day);
        // A last line that appears only once, so seeing it in the view proves the view opened at
        // the file's end.
        tape.write("ПОСЛЕДНЯЯ СТРОКА\n");
        tape.close();
        TapeIndex one;
        // One day indexed alone gives the number of documents a single day holds.
        one.append(QString::fromUtf8(day).split(u'\n', Qt::SkipEmptyParts));

        TapePage page;
        // At most 256 KiB is read at each step.
        page.follower().setPiece(256 * 1024);
        page.setTapeFile(path);
        // Nothing read for the documents yet, and the end of the tape in view.
        QCOMPARE(page.index().lineCount(), 0);
        QVERIFY(!page.isRead());
        QVERIFY(page.view().visibleLines().contains(u"ПОСЛЕДНЯЯ СТРОКА"_s));
        // Read a piece at a time between events, never the whole file at once.
        QCoreApplication::processEvents();
        QVERIFY(page.follower().offset() <= 256 * 1024);
        QVERIFY(page.follower().offset() > 0);
        // The whole file may take up to two minutes to index.
        QTRY_VERIFY_WITH_TIMEOUT(page.isRead(), 120000);
        // Every copied day adds the same documents; the trailing line adds none.
        QCOMPARE(page.index().documents().size(), one.documents().size() * size_t(days));
        const TapeDocument &last = page.index().documents().back();
        // The last document's lines as the index cuts them match the view's lines over its byte
        // range.
        QCOMPARE(page.documentLines({page.index().documents().size() - 1}),
                 page.view().lines(last.firstByte, last.endByte));
    }

    void faultSwitchesReachTheSimulator_data()
    {
        QTest::addColumn<QString>("control"); // a switch, or an operation in the list of failing commands
        QTest::addColumn<int>("code");
        QTest::newRow("paper end") << u"FaultPaperEnd"_s << 21;
        QTest::newRow("printer error") << u"FaultPrinterError"_s << 22;
        QTest::newRow("no link") << u"FaultNoLink"_s << 6;
        QTest::newRow("failing command") << u"PrintReport"_s << 32;
    }
    void faultSwitchesReachTheSimulator()
    {
        QFETCH(QString, control);
        QFETCH(int, code);
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        // A first report while no fault is on, so the failure seen later comes from the switch
        // alone.
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
        auto *failing = child<QListWidget>(p.get(), u"FailCommands"_s);
        // A check box with that name is clicked; otherwise the operation is checked or unchecked
        // in the failing-commands list. Clicking toggles, so set(true) relies on the box starting
        // unchecked, which the QCOMPARE confirms.
        const auto set = [&](bool on) {
            if (auto *box = p->findChild<QCheckBox *>(control)) {
                box->click();
                QCOMPARE(box->isChecked(), on);
            } else {
                const auto items = failing->findItems(control, Qt::MatchExactly);
                QCOMPARE(items.size(), 1);
                items.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            }
        };
        set(true);
        // Turning a fault on must not show as an error of the panel itself.
        QVERIFY2(!StatusLine::showsError(child<QLineEdit>(p.get(), u"StatusText"_s)),
                 qPrintable(p->statusText()));
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), code); // the next command of drvtest's binding
        set(false);
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0); // and it recovers
        // Turning the fault off also leaves a message in the status line.
        QVERIFY(!p->statusText().isEmpty());
    }

    // A paper change in the middle of a receipt, as drvtest meets it: the command the paper ran out on
    // fails with 21, the receipt stays open, and once "Конец бумаги" is off the next command goes on (the
    // line the paper ended on printed again) without "Сброс ошибки".
    void paperChangeKeepsTheReceipt()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        QCOMPARE(d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 0);
        QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(500), u"Хлеб"_s, qint32(0)), 0);
        // The tape as it was before the paper ran out, to compare with it afterwards.
        const QStringList before = fileLines(m_data + u"/tape.txt"_s);
        auto *paperEnd = child<QCheckBox>(p.get(), u"FaultPaperEnd"_s);
        paperEnd->click();
        // The command the paper ran out on returns 21, the code whose comment is "Закончилась
        // бумага".
        QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(300), u"Сыр"_s, qint32(0)), 21);
        QCOMPARE(d->errorComment(21), u"Закончилась бумага"_s);
        // Info item 102 still reads 1: the receipt stays open through the failure.
        QCOMPARE(d->deviceInfo(102).toInt(), 1);
        paperEnd->click();
        // The same Item is sent again after the switch is off and succeeds with no reset in
        // between.
        QCOMPARE(d->call(u"Item"_s, qint32(1000), qint32(300), u"Сыр"_s, qint32(0)), 0);
        const QStringList after = fileLines(m_data + u"/tape.txt"_s);
        // The tape keeps every earlier line, and the line right after them repeats the last one,
        // the line printed again once paper was back.
        QCOMPARE(after.mid(0, before.size()), before);
        QCOMPARE(after.value(before.size()), before.last());
        QCOMPARE(d->call(u"Tender2"_s, 800.0, qint32(8), QString(), QString()), 0);
        d->call(u"EndDocument"_s);
        QCOMPARE(d->deviceInfo(102).toInt(), 0);
        QVERIFY(!fileLines(m_data + u"/tape.txt"_s).join(u'\n').contains(u"АВАРИЙНАЯ"_s));
    }

    // The device's own time: a switch of the faults page, written at once, shown as the registry holds it.
    void timingSwitch()
    {
        auto p = panel();
        auto *timing = child<QCheckBox>(p.get(), u"Timing"_s);
        QVERIFY(!timing->isChecked());
        // SimulatorSettings::load reads the registry, so this shows the click was written there at
        // once.
        QVERIFY(!SimulatorSettings::load().timing);
        timing->click();
        QVERIFY(SimulatorSettings::load().timing);
        // The switch is stored as a DWORD of 1.
        QCOMPARE(Registry(Registry::CurrentUser).value(SimulatorSettings::keyPath(), u"Timing"_s),
                 std::optional(RegistryValue::dwordValue(1)));
        QVERIFY(!StatusLine::showsError(child<QLineEdit>(p.get(), u"StatusText"_s)));
        timing->click();
        QVERIFY(!SimulatorSettings::load().timing);
        // A value written to the registry from outside shows on the panel after reloadSettings.
        setSetting(u"Timing"_s, RegistryValue::dwordValue(1));
        p->reloadSettings();
        QVERIFY(timing->isChecked());
    }

    // The status line says what was switched in the words of the page, never the registry's names.
    void statusSpeaksTheUsersWords_data()
    {
        QTest::addColumn<QString>("control"); // a check box, an operation in the failing list, or a button
        QTest::addColumn<QString>("status");  // what the status line starts with
        QTest::newRow("paper end") << u"FaultPaperEnd"_s
                                   << u"«Конец бумаги» включено: drvtest увидит это при следующей команде"_s;
        QTest::newRow("paper near end") << u"FaultPaperNearEnd"_s << u"«Бумага заканчивается» включено"_s;
        QTest::newRow("printer error") << u"FaultPrinterError"_s << u"«Ошибка принтера» включено"_s;
        QTest::newRow("no link") << u"FaultNoLink"_s << u"«Нет связи с устройством» включено"_s;
        QTest::newRow("timing") << u"Timing"_s
                                << u"«Время устройства как у настоящего регистратора» включено"_s;
        QTest::newRow("failing command")
            << u"PrintReport"_s
            << u"Команды со сбоем: PrintReport: drvtest увидит это при следующей команде"_s;
        QTest::newRow("a day ahead")
            << u"AddDay"_s
            << u"Часы устройства впереди часов компьютера на 1 д 00:00:00: время устройства "_s;
    }
    void statusSpeaksTheUsersWords()
    {
        QFETCH(QString, control);
        QFETCH(QString, status);
        auto p = panel();
        // The control is tried as a check box, then as a push button, then as an operation in the
        // failing-commands list.
        if (auto *box = p->findChild<QCheckBox *>(control)) {
            box->click();
        } else if (auto *button = p->findChild<QPushButton *>(control)) {
            button->click();
        } else {
            const auto items =
                child<QListWidget>(p.get(), u"FailCommands"_s)->findItems(control, Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            items.first()->setCheckState(Qt::Checked);
        }
        QVERIFY2(p->statusText().startsWith(status), qPrintable(p->statusText()));
        // Registry value names, and the " = " of a raw setting, must never reach the status line.
        static const QRegularExpression registryNames(u"Fault|Timing|ClockOffset|FailCommand| = "_s);
        QVERIFY2(!p->statusText().contains(registryNames), qPrintable(p->statusText()));
        // Only check boxes are switched back off; after that the status line must say the switch
        // is off.
        if (auto *box = p->findChild<QCheckBox *>(control)) {
            box->click();
            QVERIFY2(p->statusText().contains(u"» выключено"_s), qPrintable(p->statusText()));
        }
    }

    void failingCommandsKeepNamesTheListLacks()
    {
        auto p = panel();
        // The stored list is separated by semicolons and holds a name the panel's list does not
        // have.
        setSetting(u"FailCommand"_s, RegistryValue::string(u"PrintReport; MyOwnCommand"_s));
        p->reloadSettings();
        auto *failing = child<QListWidget>(p.get(), u"FailCommands"_s);
        auto *item = failing->findItems(u"PrintReport"_s, Qt::MatchExactly).value(0);
        QVERIFY(item);
        QCOMPARE(item->checkState(), Qt::Checked);
        item->setCheckState(Qt::Unchecked);
        // Unchecking PrintReport leaves MyOwnCommand in the saved list though the panel never
        // showed it.
        QCOMPARE(SimulatorSettings::load().failCommands, QStringList{u"MyOwnCommand"_s});
        // The filter matches regardless of case and inside the name: "printrep" keeps PrintReport
        // shown and hides Item.
        child<QLineEdit>(p.get(), u"FailFilter"_s)->setText(u"printrep"_s);
        QVERIFY(!item->isHidden());
        QVERIFY(failing->findItems(u"Item"_s, Qt::MatchExactly).value(0)->isHidden());
    }

    void paperNearEndIsAStateNotAnError()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        child<QCheckBox>(p.get(), u"FaultPaperNearEnd"_s)->click();
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
        // The report succeeds with the switch on, and info item 1 reads 1 while it is.
        QCOMPARE(d->deviceInfo(1).toInt(), 1);
    }

    void clockOffsetMovesAShiftPastItsLength()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000); // the business day starts
        child<QPushButton>(p.get(), u"AddDay"_s)->click();
        child<QPushButton>(p.get(), u"AddHour"_s)->click();
        // A day and an hour: 25 × 3600 = 90000 seconds, shown as "+1 д 01:00:00".
        QCOMPARE(p->clockPage()->offset(), 25 * 3600);
        QCOMPARE(SimulatorSettings::load().clockOffset, 25 * 3600);
        QCOMPARE(child<QLabel>(p.get(), u"ClockOffsetText"_s)->text(), u"+1 д 01:00:00"_s);
        // The overdue-shift rule: fiscal documents refused, the shift can still be closed.
        QCOMPARE(d->call(u"StartDocument"_s, qint32(1), qint16(1), u"1"_s, u"Кассир2"_s), 20);
        // Info item 14 reads 1 while the clock is ahead and 0 again once the offset is reset.
        QCOMPARE(d->deviceInfo(14).toInt(), 1);
        child<QPushButton>(p.get(), u"ResetClock"_s)->click();
        QCOMPARE(SimulatorSettings::load().clockOffset, 0);
        QCOMPARE(d->deviceInfo(14).toInt(), 0);
        // After the reset the report prints again.
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
    }

    void clockFieldSetsTheDeviceTime()
    {
        auto p = panel();
        const QDateTime computer(QDate(2026, 3, 2), QTime(9, 0));
        // The computer's clock is fixed so the offset can be computed exactly.
        p->clockPage()->setClock([computer] { return computer; });
        child<QDateTimeEdit>(p.get(), u"DeviceTimeEdit"_s)
            ->setDateTime(QDateTime(QDate(2026, 3, 4), QTime(7, 30)));
        child<QPushButton>(p.get(), u"SetDeviceTime"_s)->click();
        // The chosen time is two days less ninety minutes after the fixed clock: 172800 − 5400 =
        // 167400 seconds, shown as "+1 д 22:30:00".
        QCOMPARE(SimulatorSettings::load().clockOffset, 2 * 86400 - 90 * 60);
        QCOMPARE(child<QLabel>(p.get(), u"DeviceTime"_s)->text(), u"04.03.2026 07:30:00"_s);
        QCOMPARE(child<QLabel>(p.get(), u"ClockOffsetText"_s)->text(), u"+1 д 22:30:00"_s);
    }

    void modelTakesEffectAtNextInitDevice()
    {
        auto p = panel();
        auto d = connect();
        // Info item 201 reads 6 before any change is applied.
        QCOMPARE(d->deviceInfo(201).toInt(), 6);
        auto *apply = child<QPushButton>(p.get(), u"ApplyModel"_s);
        // Apply stays disabled until a model field changes, and is disabled again once applied.
        QVERIFY(!apply->isEnabled());
        child<QSpinBox>(p.get(), u"MajorVersion"_s)->setValue(4);
        child<QSpinBox>(p.get(), u"MinorVersion"_s)->setValue(3);
        auto *serial = child<QLineEdit>(p.get(), u"SerialNumber"_s);
        serial->setText(u"40277777"_s);
        // setText does not emit textEdited, a signal Qt sends only for user edits, so it is
        // emitted by hand here; the spin boxes' setValue needs no such help.
        emit serial->textEdited(serial->text());
        QVERIFY(apply->isEnabled());
        apply->click();
        QVERIFY(!apply->isEnabled());
        QVERIFY(p->statusText().contains(u"при следующем InitDevice"_s));
        QVERIFY(child<QLabel>(p.get(), u"ModelNote"_s)->text().contains(u"при следующем InitDevice"_s));
        QCOMPARE(d->deviceInfo(201).toInt(), 6); // the device keeps its model while it works
        // Only a DeinitDevice and InitDevice pair brings the new values in: items 201 and 202 and
        // text item 20 then read as entered.
        QCOMPARE(d->call(u"DeinitDevice"_s), 0);
        QCOMPARE(d->call(u"InitDevice"_s), 0);
        QCOMPARE(d->deviceInfo(201).toInt(), 4);
        QCOMPARE(d->deviceInfo(202).toInt(), 3);
        QCOMPARE(d->textDeviceInfo(20), u"40277777"_s);
    }

    void memoryTablesMatchDocuments()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000);
        sell(*d, u"Молоко"_s, 7000);
        QCOMPARE(d->call(u"PrintReport"_s, qint32(3)), 0); // Z: the shift into fiscal memory
        sell(*d, u"Сыр"_s, 30000);
        // Read while drvtest's binding holds the device; the device goes on working.
        p->memoryPage()->refresh();
        // The device goes on working after the panel has read its memory.
        QCOMPARE(d->call(u"PrintReport"_s, qint32(2)), 0);
        auto *fiscal = child<QTableWidget>(p.get(), u"FiscalMemory"_s);
        // One fiscal memory row, for the shift the Z report closed; its sales are 5000 + 7000 =
        // 12000 hundredths, "120.00", with the later sale left out.
        QCOMPARE(fiscal->rowCount(), 1);
        QCOMPARE(fiscal->item(0, 0)->text(), u"1"_s);
        QCOMPARE(fiscal->item(0, 4)->text(), u"120.00"_s); // sales
        auto *journal = child<QTableWidget>(p.get(), u"Journal"_s);
        QStringList rows;
        for (int r = 0; r < journal->rowCount(); ++r)
            rows << u"%1 %2 %3 %4"_s.arg(journal->item(r, 0)->text(), journal->item(r, 1)->text(),
                                         journal->item(r, 3)->text(), journal->item(r, 6)->text());
        // Columns 0, 1, 3 and 6 of each journal row; the second column moves from 1 to 2 after the
        // Z report.
        QCOMPARE(rows, (QStringList{u"1 1 ПРОДАЖА 50.00"_s, u"2 1 ПРОДАЖА 70.00"_s, u"3 1 Z-ОТЧЕТ 120.00"_s,
                                    u"4 2 ПРОДАЖА 300.00"_s}));
        // Selecting the second row shows that document's text alone.
        journal->selectRow(1);
        const QString text = child<QPlainTextEdit>(p.get(), u"JournalText"_s)->toPlainText();
        QVERIFY(text.contains(u"Молоко"_s));
        QVERIFY(!text.contains(u"Хлеб"_s));
        // The device state reads busy, since the driver still holds the device.
        QVERIFY(child<QLabel>(p.get(), u"DeviceState"_s)->text().contains(u"занято"_s));
        // The integrity check passes on the untouched database and says so in the status line.
        QVERIFY(p->memoryPage()->checkIntegrity());
        QVERIFY(p->statusText().contains(u"в порядке"_s));
    }

    void integrityCheckFindsDamage()
    {
        auto p = panel();
        {
            auto d = connect();
            QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
            // Thirty sales grow the database before its tail is overwritten.
            for (int i = 0; i < 30; ++i)
                sell(*d, u"Товар %1"_s.arg(i), 100 + i);
            // DeinitDevice lets the device go, and the driver is destroyed at the end of the
            // block, before the file is changed.
            QCOMPARE(d->call(u"DeinitDevice"_s), 0);
        }
        QFile file(m_data + u"/device.sqlite"_s);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The last 4096 bytes of the database are overwritten with one repeated byte.
        QVERIFY(file.seek(file.size() - 4096));
        file.write(QByteArray(4096, '\x5a'));
        file.close();
        QVERIFY(!p->memoryPage()->checkIntegrity());
        QVERIFY(p->statusText().startsWith(u"Ошибка: база данных устройства повреждена"_s));
        // The status line shows the damage as an error.
        QVERIFY(StatusLine::showsError(child<QLineEdit>(p.get(), u"StatusText"_s)));
    }

    void newDeviceKeepsBackup_data()
    {
        QTest::addColumn<bool>("released"); // drvtest's binding let the device go first
        QTest::addColumn<int>("answer");
        QTest::newRow("confirmed") << true << int(QMessageBox::Yes);
        QTest::newRow("declined") << true << int(QMessageBox::No);
        QTest::newRow("device in use") << false << int(QMessageBox::Yes);
    }
    void newDeviceKeepsBackup()
    {
        QFETCH(bool, released);
        QFETCH(int, answer);
        auto p = panel();
        const QDateTime when(QDate(2026, 3, 2), QTime(18, 5, 7));
        // The fixed clock becomes the backup folder's suffix, year, month and day, then hour,
        // minute and second, as the backup path below spells it.
        p->memoryPage()->setClock([when] { return when; });
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000);
        if (released)
            QCOMPARE(d->call(u"DeinitDevice"_s), 0);
        // The folder's inode is taken before the change, to tell a rename from a copy afterwards.
        struct stat folder
        {
        };
        QCOMPARE(::stat(QFile::encodeName(m_data).constData(), &folder), 0);
        TestPrompts prompts;
        prompts.nextAnswer(QMessageBox::StandardButton(answer));
        child<QPushButton>(p.get(), u"NewDevice"_s)->click();
        // A device in use is refused before anything is asked.
        QCOMPARE(prompts.asked.size(), released ? 1 : 0);
        const QString backup = m_data + u"-20260302-180507"_s;
        if (released)
            QVERIFY(prompts.asked.first().text.contains(backup));
        // The device is replaced only when it was let go and the answer was Yes; otherwise the
        // database stays where it was.
        const bool replaced = released && answer == QMessageBox::Yes;
        QCOMPARE(QFileInfo::exists(backup + u"/device.sqlite"_s), replaced);
        QCOMPARE(QFileInfo::exists(m_data + u"/device.sqlite"_s), !replaced);
        if (!released)
            QVERIFY(p->statusText().startsWith(u"Ошибка: устройство занято"_s));
        if (!replaced)
            return;
        // The folder itself became the backup, in one step: the old device whole, its write-ahead log
        // with it; the device's folder is new and empty, the owner's only.
        struct stat moved
        {
        };
        QCOMPARE(::stat(QFile::encodeName(backup).constData(), &moved), 0);
        // The same inode shows the folder was renamed in one step, not copied file by file.
        QCOMPARE(moved.st_ino, folder.st_ino);
        QCOMPARE(
            QDir(m_data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        QCOMPARE(QFileInfo(m_data).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile tape(backup + u"/tape.txt"_s);
        QVERIFY(tape.open(QIODevice::ReadOnly));
        QVERIFY(tape.readAll().contains("Хлеб"));
        // The lock file does not travel with the backup.
        QVERIFY(!QFileInfo::exists(backup + u"/device.lock"_s));
        // The panel empties its tape view, document list and journal for the new device.
        QTRY_COMPARE(p->tapePage()->view().end(), 0);
        QCOMPARE(documentRows(p.get()), QStringList());
        QCOMPARE(child<QTableWidget>(p.get(), u"Journal"_s)->rowCount(), 0);
        // The next InitDevice starts a new device.
        QCOMPARE(d->call(u"InitDevice"_s), 0);
        // The next InitDevice makes a new device: info item 24 reads 0, and only the activation
        // document is on the new tape.
        QCOMPARE(d->deviceInfo(24).toInt(), 0);
        QTRY_COMPARE(documentRows(p.get()), QStringList{u"|АКТИВИЗАЦИЯ ЭКЛЗ|"_s});
    }

    void pagesReadableAndUnclipped()
    {
        auto p = panel();
        auto d = connect();
        QCOMPARE(d->call(u"StartSession"_s, u"Кассир1"_s, qint32(1)), 0);
        sell(*d, u"Хлеб"_s, 5000);
        QCOMPARE(d->call(u"PrintReport"_s, qint32(3)), 0);
        sell(*d, u"Молоко"_s, 7000);
        QTRY_COMPARE(documentRows(p.get()).size(), 5);
        p->memoryPage()->refresh();
        child<QTableWidget>(p.get(), u"Journal"_s)->selectRow(0);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        auto *pages = child<QTabWidget>(p.get(), u"Pages"_s);
        // The five pages and their titles, in tab order.
        const QStringList names = {u"Лента"_s, u"Неисправности"_s, u"Модель"_s, u"Часы"_s, u"Память"_s};
        QCOMPARE(pages->count(), names.size());
        // Screenshots of each page are saved only when this variable names a folder.
        const QString shots = qEnvironmentVariable("TARVIK_PANEL_SCREENSHOTS");
        for (int i = 0; i < pages->count(); ++i) {
            QCOMPARE(pages->tabText(i), names.at(i));
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            // Each page is checked once shown, since a control on a hidden page has no final
            // geometry to check.
            QVERIFY2(clippedControls(p.get()).isEmpty(), qPrintable(clippedControls(p.get()).join(u", "_s)));
            QVERIFY2(detachedArrows(p.get()).isEmpty(), qPrintable(detachedArrows(p.get()).join(u", "_s)));
            if (!shots.isEmpty())
                QVERIFY(p->grab().save(u"%1/panel-%2.png"_s.arg(shots).arg(i + 1)));
        }
        // Checked once for the whole window, after every page has been shown.
        QVERIFY2(unnamedControls(p.get()).isEmpty(), qPrintable(unnamedControls(p.get()).join(u", "_s)));
        p->close();
    }
};

// A full application main, as the panel's widgets need one.
QTEST_MAIN(TestSimulatorPanel)
#include "tst_simulatorpanel.moc"
