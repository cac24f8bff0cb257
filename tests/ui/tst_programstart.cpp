/*
 * Tests the program's start-up helpers. For each data row, handleCommandLine gets an argv built
 * from the row, and the test checks either the exit code it returns or the exact text it prints.
 * Qt's own options (-platform, --style=, -reverse) must be let through, while an unknown option
 * after them still gives 2. Printed text is captured by pointing the process's stdout and stderr
 * descriptors at one temporary file. The translation and version checks run against the
 * application object QTEST_MAIN creates.
 */
#include "ProgramStart.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

class tst_ProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // An empty optional from handleCommandLine means the program goes on; the test reads that
        // as -1 through value_or.
        QTest::addColumn<int>("exitCode"); // -1: go on
        QTest::newRow("none") << QStringList() << -1;
        QTest::newRow("help") << QStringList{u"--help"_s} << 0;
        QTest::newRow("-h") << QStringList{u"-h"_s} << 0;
        QTest::newRow("version") << QStringList{u"--version"_s} << 0;
        QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << 2;
        QTest::newRow("stray argument") << QStringList{u"file.txt"_s} << 2;
        QTest::newRow("Qt's platform option") << QStringList{u"-platform"_s, u"offscreen"_s} << -1;
        QTest::newRow("Qt's option with =") << QStringList{u"--style=fusion"_s} << -1;
        // The value "fusion" is taken by -style, so -x is the first word that is not Qt's, and it
        // is rejected with 2.
        QTest::newRow("Qt's option, then unknown") << QStringList{u"-style"_s, u"fusion"_s, u"-x"_s} << 2;
        QTest::newRow("help after Qt's option") << QStringList{u"-reverse"_s, u"--help"_s} << 0;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        // storage owns the bytes the char pointers refer to, and its first entry stands as
        // argv[0], the program's own name.
        std::vector<QByteArray> storage{QByteArray("prog")};
        for (const QString &a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        // The pointers are collected in a second loop, once storage holds every argument.
        for (QByteArray &b : storage)
            argv.push_back(b.data());
        const auto result =
            ProgramStart::handleCommandLine(int(argv.size()), argv.data(), u"prog"_s, u"Test."_s);
        QCOMPARE(result.value_or(-1), exitCode);
    }

    // What the programs say on their command line is in Russian, as their windows; option names stay.
    void commandLineWords_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{u"--help"_s}
                              << u"Использование: prog [--help] [--version]\n\nTest.\n\n"
                                 "  --help     показать эту справку\n  --version  показать версию\n"_s;
        QTest::newRow("unknown option")
            << QStringList{u"--frobnicate"_s}
            << u"prog: неизвестный параметр «--frobnicate»\nСправка: prog --help\n"_s;
        QTest::newRow("stray argument") << QStringList{u"file.txt"_s}
                                        << u"prog: неизвестный аргумент «file.txt»\nСправка: prog --help\n"_s;
    }
    void commandLineWords()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        std::vector<QByteArray> storage{QByteArray("prog")};
        for (const QString &a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &b : storage)
            argv.push_back(b.data());
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Flushing before redirecting keeps earlier buffered output out of the capture; dup keeps
        // the real descriptors so they can be restored.
        std::fflush(stdout);
        std::fflush(stderr);
        const int savedOut = dup(STDOUT_FILENO);
        const int savedErr = dup(STDERR_FILENO);
        dup2(capture.handle(), STDOUT_FILENO);
        dup2(capture.handle(), STDERR_FILENO);
        ProgramStart::handleCommandLine(int(argv.size()), argv.data(), u"prog"_s, u"Test."_s);
        // A second flush pushes everything the call wrote into the file before the descriptors are
        // put back.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        close(savedOut);
        close(savedErr);
        // stdout and stderr both went into this one file, so the help text and the error texts are
        // all read back from its start and decoded as UTF-8.
        capture.seek(0);
        QCOMPARE(QString::fromUtf8(capture.readAll()), said);
    }

    // The standard dialogs speak Russian: Qt's own translations are installed by the project's scripts.
    void russianStandardTexts()
    {
        // Installs onto the running application instance; a standard string from Qt's
        // "QPlatformTheme" context must then come back in Russian.
        QVERIFY(ProgramStart::installTranslations(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Отмена"_s);
    }

    void version() { QVERIFY(!ProgramStart::version().isEmpty()); }
};

QTEST_MAIN(tst_ProgramStart)
#include "tst_programstart.moc"
