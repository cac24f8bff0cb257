/*
 * Handles the shared start-up steps: reading the command line, installing Qt's Russian
 * translations and reporting the build's version. handleCommandLine() walks the arguments in order
 * and stops at the first one that decides the outcome. It passes over Qt's own options so that Qt
 * can read them.
 */
#include "ProgramStart.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

#ifndef TARVIK_VERSION
// Builds that do not define the version get "0".
#define TARVIK_VERSION "0"
#endif

namespace ProgramStart {
namespace {

// Qt's own options, with and without a value.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
    QStringLiteral("qwindowicon"),     QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("display"),
    QStringLiteral("geometry"),        QStringLiteral("session"),
    QStringLiteral("title"),           QStringLiteral("visual"),
};
const QStringList kQtFlags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                              QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};

void print(FILE *stream, const QString &text)
{
    // The text is converted to the local 8-bit encoding and flushed at once, so it is out before
    // the caller acts on the returned status.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

QString version()
{
    return QStringLiteral(TARVIK_VERSION);
}

std::optional<int> handleCommandLine(int argc, char **argv, const QString &program, const QString &summary)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            print(stdout, QStringLiteral("Использование: %1 [--help] [--version]\n\n%2\n\n"
                                         "  --help     показать эту справку\n"
                                         "  --version  показать версию\n")
                              .arg(program, summary));
            return 0;
        }
        if (arg == QStringLiteral("--version")) {
            print(stdout, QStringLiteral("%1 %2\n").arg(program, version()));
            return 0;
        }
        QString name = arg;
        // All leading dashes are dropped, so -style and --style match alike.
        while (name.startsWith(u'-'))
            name.remove(0, 1);
        const QString bare = name.section(u'=', 0, 0);
        if (arg.startsWith(u'-') && kQtOptionsWithValue.contains(bare)) {
            // Without an inline value, the next argument is the value and is skipped: "-style
            // fusion" skips "fusion", while "-style=fusion" skips nothing.
            if (!name.contains(u'='))
                ++i; // its value
            continue;
        }
        if (arg.startsWith(u'-') && kQtFlags.contains(bare))
            continue;
        // Reached by any other argument, including a bare word such as "style". A leading dash
        // decides whether it is called an option or an argument, and status 2 is returned.
        print(stderr, QStringLiteral("%1: %2 «%3»\nСправка: %1 --help\n")
                          .arg(program,
                               arg.startsWith(u'-') ? QStringLiteral("неизвестный параметр")
                                                    : QStringLiteral("неизвестный аргумент"),
                               arg));
        return 2;
    }
    return std::nullopt;
}

bool installTranslations(QCoreApplication &app)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto *qtbase = new QTranslator(&app);
    // Looks in Qt's translations folder for qtbase joined by "_" to the Russian locale's name
    // parts, such as qtbase_ru.qm.
    if (!qtbase->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator is a child of app, so it is deleted here at once rather than left unused
        // until exit.
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    return true;
}

} // namespace ProgramStart
