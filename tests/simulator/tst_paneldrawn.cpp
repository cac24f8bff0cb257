#include "DeviceMemory.h"
#include "PaperView.h"
#include "PrintLine.h"
#include "ReceiptRenderer.h"
#include "SimulatorFixture.h"
#include "TapeDrawing.h"
#include "TapeExport.h"
#include "TapeIndex.h"
#include "TapePage.h"
#include "TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#define ZX_USE_UTF8 // text() as UTF-8
#include <ZXing/ReadBarcode.h>
#include <sqlite3.h>

// The tape as the customer sees it, on the panel's page and in its exports: a day with a CODE128 and a
// UPC A bar code printed at the start of its receipts is read back from what was drawn by a bar-code
// decoder that has nothing to do with the encoder (zxing-cpp); a PDF is turned into dots by poppler's
// pdftoppm first, and its text read by pdftotext. The command line's export runs as its own program.
class TestPanelDrawn : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_data;  // the simulator's data directory, as the panel's settings find it
    QString m_empty; // a data home where nothing was printed

    static QString code128() { return QStringLiteral("TARVIK-402"); }
    static QString upcA() { return QStringLiteral("036000291452"); } // as read: with its check digit

    static QStringList read(const QImage &image)
    {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setTryRotate(false);
        hints.setFormats(ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::UPCA);
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    static_cast<int>(grey.bytesPerLine()));
        QStringList out;
        for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
            if (r.isValid())
                out << QStringLiteral("%1 %2").arg(r.format() == ZXing::BarcodeFormat::Code128
                                                       ? QStringLiteral("CODE128")
                                                       : QStringLiteral("UPC A"),
                                                   QString::fromStdString(r.text()));
        out.sort();
        return out;
    }
    static QStringList both()
    {
        return {QStringLiteral("CODE128 ") + code128(), QStringLiteral("UPC A ") + upcA()};
    }

    QProcessEnvironment environment(const QString &dataHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        // No display to open a window on, and a platform that would need one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs the panel's program; its exit status, or -1 when it did not exit by itself.
    int panel(const QStringList &arguments, const QString &dataHome, QString *said = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment(dataHome));
        p.start(QStringLiteral(TARVIK_PANEL), arguments);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (said)
            *said = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    // Runs one of poppler's tools; its standard output, or a failure of the calling test.
    static QByteArray poppler(const QString &tool, const QStringList &arguments)
    {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty()) {
            QTest::qFail(qPrintable(tool + QStringLiteral(" is missing: scripts/install-deps.sh installs "
                                                          "poppler-utils")),
                         __FILE__, __LINE__);
            return QByteArray();
        }
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            QTest::qFail(
                qPrintable(tool + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError())),
                __FILE__, __LINE__);
            return QByteArray();
        }
        return p.readAllStandardOutput();
    }

    // The codes read from each page of a PDF, drawn at the printer's 203 dots per inch.
    static QStringList readPdf(const QString &pdf)
    {
        QTemporaryDir pages;
        poppler(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-gray"), QStringLiteral("-png"),
                 pdf, pages.filePath(QStringLiteral("page"))});
        QStringList out;
        for (const QFileInfo &page : QDir(pages.path()).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
            out << read(QImage(page.filePath()));
        out.sort();
        return out;
    }

    // The document list's places of the two receipts.
    static QList<size_t> receipts(const TapeIndex &index)
    {
        QList<size_t> out;
        for (size_t i = 0; i < index.documents().size(); ++i)
            if (index.documents()[i].kind.startsWith(QStringLiteral("ПРОДАЖА")))
                out << i;
        return out;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QVERIFY(m_home.isValid());
        m_data = m_home.filePath(QStringLiteral("data/tarvik/simulator"));
        m_empty = m_home.filePath(QStringLiteral("nothing"));
        QVERIFY(QDir().mkpath(m_empty));
        // A day: a CODE128 bar code at the start of the first receipt, a UPC A at the second's.
        SimulatorFixture f;
        SimulatorSettings s = f.settings();
        s.dataDirectory = m_data;
        auto d = f.open(s);
        QCOMPARE(f.lastInit, 0);
        QCOMPARE(d->configuration().setDeviceOpt(38, 1), 0);
        QCOMPARE(d->shift().startSession(QStringLiteral("Кассир1"), 1), 0);
        const QList<std::pair<int, QString>> codes{{8, code128()}, {0, upcA().chopped(1)}};
        for (const auto &[type, value] : codes) {
            QCOMPARE(d->graphics().programBarCode(1, 0, 1, 0, 0, 0, type, 50, value), 0);
            QCOMPARE(d->documents().startDocument(1, 1, QString(), QStringLiteral("Кассир2")), 0);
            QCOMPARE(d->positions().item(1000, 12345,
                                         type == 8 ? QStringLiteral("Хлеб") : QStringLiteral("Молоко"), 0),
                     0);
            QCOMPARE(
                d->payments().tender2(d->information().getDocInfo(DocInfo::Amount), 8, QString(), QString()),
                0);
            QCOMPARE(d->documents().endDocument(), 0);
        }
        QCOMPARE(d->driver().deinitDevice(), 0);
    }

    void exportExitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments"); // {out}: the folder written to
        QTest::addColumn<bool>("printed");          // a data home with the day's tape
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("written"); // the file expected, or none
        const QString png = QStringLiteral("{out}/day.png");
        const QString pdf = QStringLiteral("{out}/day.pdf");
        const QString e = QStringLiteral("--export"), docs = QStringLiteral("--documents");
        QTest::newRow("whole tape, PNG") << QStringList{e, png} << true << 0 << png;
        QTest::newRow("whole tape, PDF") << QStringList{e, pdf} << true << 0 << pdf;
        QTest::newRow("two documents, PDF")
            << QStringList{e, pdf, docs, QStringLiteral("3-4")} << true << 0 << pdf;
        QTest::newRow("one document, PNG, with =")
            << QStringList{QStringLiteral("--export=") + png, QStringLiteral("--documents=3")} << true << 0
            << png;
        QTest::newRow("no file") << QStringList{e} << true << 2 << QString();
        QTest::newRow("another kind of file")
            << QStringList{e, QStringLiteral("{out}/day.txt")} << true << 2 << QString();
        QTest::newRow("documents without an export")
            << QStringList{docs, QStringLiteral("1-2")} << true << 2 << QString();
        QTest::newRow("documents backwards")
            << QStringList{e, png, docs, QStringLiteral("4-3")} << true << 2 << QString();
        QTest::newRow("documents not numbers")
            << QStringList{e, png, docs, QStringLiteral("a-b")} << true << 2 << QString();
        QTest::newRow("document 0") << QStringList{e, png, docs, QStringLiteral("0")} << true << 2
                                    << QString();
        QTest::newRow("documents beyond the tape")
            << QStringList{e, png, docs, QStringLiteral("3-99")} << true << 2 << QString();
        QTest::newRow("two exports") << QStringList{e, png, e, pdf} << true << 2 << QString();
        QTest::newRow("an argument besides")
            << QStringList{e, png, QStringLiteral("--fast")} << true << 2 << QString();
        QTest::newRow("a folder that is not there")
            << QStringList{e, QStringLiteral("{out}/none/day.png")} << true << 1 << QString();
        QTest::newRow("a folder in the file's place")
            << QStringList{e, QStringLiteral("{out}/folder.pdf")} << true << 1 << QString();
        QTest::newRow("nothing printed") << QStringList{e, png} << false << 1 << QString();
    }
    void exportExitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, printed);
        QFETCH(int, exitCode);
        QFETCH(QString, written);
        QTemporaryDir out;
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder.pdf")));
        for (QString &a : arguments)
            a.replace(QStringLiteral("{out}"), out.path());
        QString said;
        QCOMPARE(panel(arguments, printed ? m_home.filePath(QStringLiteral("data")) : m_empty, &said),
                 exitCode);
        QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        if (written.isEmpty()) {
            QCOMPARE(files, QStringList()); // nothing, not even a part
            QVERIFY2(!said.isEmpty(), "a refusal says why");
            return;
        }
        written.replace(QStringLiteral("{out}"), out.path());
        QCOMPARE(files, QStringList{QFileInfo(written).fileName()});
        QVERIFY2(said.contains(written), qPrintable(said));
        const QByteArray data = readAll(written);
        if (written.endsWith(QStringLiteral(".png")))
            QCOMPARE(QImage::fromData(data, "PNG").width(), ReceiptRenderer(80).geometry().paperDots);
        else
            QVERIFY(data.startsWith("%PDF-") && data.contains("%%EOF"));
    }

    // What the customer's scanner sees: both codes read back from the PNG and the PDF the command line
    // writes, and from the images of the documents one by one; the PDF's text is text and its pages are
    // as wide as the paper.
    void codesReadBackFromTheExports()
    {
        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("day.png"));
        const QString pdf = out.filePath(QStringLiteral("day.pdf"));
        const QString data = m_home.filePath(QStringLiteral("data"));
        QCOMPARE(panel({QStringLiteral("--export"), png}, data), 0);
        QCOMPARE(panel({QStringLiteral("--export"), pdf}, data), 0);
        QCOMPARE(read(QImage(png)), both());
        QCOMPARE(readPdf(pdf), both());

        const QString text =
            QString::fromUtf8(poppler(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        QVERIFY2(text.contains(QStringLiteral("Хлеб")) && text.contains(QStringLiteral("Молоко")) &&
                     text.contains(QStringLiteral("ИТОГ")),
                 qPrintable(text));
        const QString info = QString::fromUtf8(poppler(QStringLiteral("pdfinfo"), {pdf}));
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY2(qAbs(size.captured(1).toDouble() - 80 / 25.4 * 72) < 1, qPrintable(info)); // 80 mm

        // One image a document: each receipt's image holds its own code.
        TapeIndex index;
        QString error;
        const QString tape = m_data + QStringLiteral("/tape.txt");
        QVERIFY2(TapeExport::readIndex(tape, &index, &error), qPrintable(error));
        const QList<size_t> sales = receipts(index);
        QCOMPARE(sales.size(), 2);
        const QString each = out.filePath(QStringLiteral("doc.png"));
        QVERIFY2(TapeExport::save(tape, TapeExport::wholeTape(index), each, TapeExport::Images::PerDocument,
                                  &error),
                 qPrintable(error));
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("doc*")}, QDir::Files).size(),
                 qsizetype(index.documents().size()));
        const int digits = int(QString::number(index.documents().size()).size());
        QCOMPARE(read(QImage(TapeExport::pieceFile(each, int(sales[0]) + 1, digits))),
                 QStringList{both().first()});
        QCOMPARE(read(QImage(TapeExport::pieceFile(each, int(sales[1]) + 1, digits))),
                 QStringList{both().last()});
    }

    // The panel's page shows the same receipts: the code in view is read from the window's own pixels,
    // at 100 % and larger; the text of the tape is one click away.
    void pageShowsTheDrawnReceipts()
    {
        TapePage page;
        page.resize(1400,
                    560); // the paper whole beside the list; a receipt's head in view, not the next one's
        page.show();
        page.setTapeFile(m_data + QStringLiteral("/tape.txt"));
        QTRY_VERIFY(page.isRead());
        QVERIFY(page.isDrawn());
        PaperView &view = page.view();
        QCOMPARE(view.zoom(), 100);
        const QList<size_t> sales = receipts(page.index());
        QCOMPARE(sales.size(), 2);
        const auto shown = [&] { return read(view.viewport()->grab().toImage()); };
        page.showDocument(sales[0]);
        QCOMPARE(shown(), QStringList{both().first()});
        page.showDocument(sales[1]);
        QCOMPARE(shown(), QStringList{both().last()});

        auto *zoomIn = page.findChild<QToolButton *>(QStringLiteral("ZoomIn"));
        QVERIFY(zoomIn);
        zoomIn->click();
        QCOMPARE(view.zoom(), 125);
        QCOMPARE(page.findChild<QComboBox *>(QStringLiteral("ZoomLevel"))->currentData().toInt(), 125);
        page.showDocument(sales[1]);
        QCOMPARE(shown(), QStringList{both().last()});

        // The text: the tape's lines as the file holds them, the code's mark among them.
        page.findChild<QToolButton *>(QStringLiteral("ShowText"))->click();
        QVERIFY(!page.isDrawn());
        QCOMPARE(view.mode(), PaperView::Mode::Text);
        page.showDocument(sales[0]);
        QVERIFY(view.visibleLines().contains(QStringLiteral("[ШТРИХ-КОД CODE128]")));
        QCOMPARE(shown(), QStringList());
        QVERIFY(!zoomIn->isEnabled());
        page.findChild<QToolButton *>(QStringLiteral("ShowDrawn"))->click();
        QVERIFY(page.isDrawn());
    }

    // A line is drawn from its record only where the device printed that line: a device of the version
    // before (no records), or a tape file put in the place of the device's, is drawn as its text says.
    void linesWithoutTheirRecordsAreDrawnAsText()
    {
        QTemporaryDir copy;
        QVERIFY(QFile::copy(m_data + QStringLiteral("/tape.txt"), copy.filePath(QStringLiteral("tape.txt"))));
        QVERIFY(QFile::copy(m_data + QStringLiteral("/device.sqlite"),
                            copy.filePath(QStringLiteral("device.sqlite"))));
        const QByteArray tape = readAll(copy.filePath(QStringLiteral("tape.txt")));
        const QByteArray mark = "[ШТРИХ-КОД CODE128]";
        const qint64 at = tape.indexOf(mark + '\n');
        QVERIFY(at > 0 && tape.at(at - 1) == '\n');
        TapeDrawing drawing;
        drawing.setDataDirectory(copy.path());
        const PrintLine drawn = drawing.line(at, mark);
        QVERIFY(drawn.asBarCode());
        QCOMPARE(drawn.asBarCode()->value, code128());
        // Another text at the place: the record is not its own.
        QVERIFY(drawing.line(at, "Хлеб") == PrintLine::fromTapeLine(QStringLiteral("Хлеб")));

        // The device as the version before kept it.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(copy.filePath(QStringLiteral("device.sqlite"))), &db),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "ALTER TABLE tape_lines DROP COLUMN record; DROP TABLE tape_pictures;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        drawing.forget();
        QVERIFY(drawing.line(at, mark) == PrintLine::fromTapeLine(QString::fromUtf8(mark)));
        QCOMPARE(drawing.errorString(), QString());
        // Its tape exports as its text: the marks where the codes were.
        const QString png = copy.filePath(QStringLiteral("old.png"));
        TapeIndex index;
        QString error;
        QVERIFY2(TapeExport::readIndex(copy.filePath(QStringLiteral("tape.txt")), &index, &error),
                 qPrintable(error));
        QVERIFY2(TapeExport::save(copy.filePath(QStringLiteral("tape.txt")), TapeExport::wholeTape(index),
                                  png, TapeExport::Images::One, &error),
                 qPrintable(error));
        QCOMPARE(read(QImage(png)), QStringList());
    }
};

QTEST_MAIN(TestPanelDrawn)
#include "tst_paneldrawn.moc"
