/*
 * Parses the panel's arguments and, for --export, writes the tape without a window. parse walks
 * the arguments once: --help and --version answer at once, --export and --documents take a value
 * after "=" or as the next argument, and everything else is set aside for the window. An export
 * request returns nullopt so the caller runs exportTape. Otherwise the leftovers go to
 * ProgramStart::handleCommandLine with the program name put first. exportTape finds tape.txt in
 * the settings' data directory, reads its index, picks the whole tape or documents first..last,
 * and saves one file.
 */
#include "PanelCommandLine.h"

#include "ProgramStart.h"
#include "SimulatorSettings.h"
#include "TapeExport.h"
#include "TapeIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace PanelCommandLine {

namespace {

constexpr const char *Program = "tarvik-simulator-panel";

void print(FILE *stream, const QString &text)
{
    // Flushed at once so that messages on out and err appear in the order they were written.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int refuse(FILE *err, const QString &why)
{
    // Every refusal ends with a pointer to --help and exit status 2.
    print(err, QStringLiteral("%1: %2\nСправка: %1 --help\n").arg(QLatin1StringView(Program), why));
    return BadArguments;
}

} // namespace

QString help()
{
    return QStringLiteral(
               "Использование: %1 [--help] [--version]\n"
               "               %1 --export ФАЙЛ.png|ФАЙЛ.pdf [--documents N-M]\n"
               "\n"
               "Панель имитатора фискального регистратора Тарвик: лента, неисправности, модель, часы и\n"
               "память устройства. Работает рядом с drvtest.\n"
               "\n"
               "  --export ФАЙЛ      сохранить ленту имитатора такой, какой её печатает принтер, не "
               "открывая\n"
               "                     окна: ФАЙЛ.png — одно чёрно-белое изображение (точка принтера — "
               "пиксель),\n"
               "                     ФАЙЛ.pdf — страница на документ шириной с ленту, текст остаётся "
               "текстом.\n"
               "                     Файл записывается целиком или не записывается вовсе.\n"
               "  --documents N-M    только документы с N по M (или один документ N). Документы нумеруются,\n"
               "                     как в списке документов панели на странице «Лента» (столбец «#»):\n"
               "                     1 — первый документ на ленте, по порядку печати.\n"
               "\n"
               "Лента берётся из каталога данных имитатора (его настройка DataDirectory, иначе\n"
               "$XDG_DATA_HOME/tarvik/simulator).\n"
               "Код выхода: 0 — файл записан, 1 — ленту не прочитать или файл не записать,\n"
               "2 — неверные аргументы.\n")
        .arg(QLatin1StringView(Program));
}

std::optional<int> parse(const QStringList &arguments, Request *request, FILE *out, FILE *err)
{
    *request = Request();
    bool documents = false;
    QStringList rest; // the window's
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Answered as soon as they are reached, so later arguments are not checked, while an
        // earlier bad argument has already been refused: "--export x.txt --help" is refused, not
        // answered.
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            print(out, help());
            return Saved;
        }
        if (arg == QStringLiteral("--version")) {
            print(out, QStringLiteral("%1 %2\n").arg(QLatin1StringView(Program), ProgramStart::version()));
            return Saved;
        }
        const bool isExport =
            arg == QStringLiteral("--export") || arg.startsWith(QStringLiteral("--export="));
        const bool isDocuments =
            arg == QStringLiteral("--documents") || arg.startsWith(QStringLiteral("--documents="));
        if (!isExport && !isDocuments) {
            rest << arg;
            continue;
        }
        QString value;
        // In the "=" form the value is everything after the first "=", so "--export=a=b.png" gives
        // "a=b.png". In the separate form the next argument is taken even if it starts with "--".
        if (arg.contains(u'=')) {
            value = arg.section(u'=', 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            return refuse(err, QStringLiteral("после %1 нужно значение").arg(arg));
        }
        if (isExport) {
            // A second --export is refused before its value is checked.
            if (request->exporting)
                return refuse(err, QStringLiteral("--export задан дважды"));
            request->exporting = true;
            request->file = value;
            // The suffix is compared in lower case, so "T.PNG" is accepted; an empty value such as
            // "--export=" is refused.
            const QString suffix = QFileInfo(value).suffix().toLower();
            if (value.isEmpty() || (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf")))
                return refuse(err,
                              QStringLiteral("сохранить можно в PNG или PDF: укажите файл .png или .pdf, "
                                             "а не «%1»")
                                  .arg(value));
            continue;
        }
        if (documents)
            return refuse(err, QStringLiteral("--documents задан дважды"));
        documents = true;
        // Each number has at most nine digits, so toInt cannot overflow an int. "7" gives 7..7 and
        // "3-5" gives 3..5; "0" and "5-3" match but are refused below.
        static const QRegularExpression range(QStringLiteral("^(\\d{1,9})(?:-(\\d{1,9}))?$"));
        const auto m = range.match(value);
        if (!m.hasMatch())
            return refuse(err,
                          QStringLiteral("--documents: ожидается номер N или диапазон N-M (например 3-5), "
                                         "а не «%1»")
                              .arg(value));
        request->first = m.captured(1).toInt();
        request->last = m.hasCaptured(2) ? m.captured(2).toInt() : request->first;
        if (request->first < 1 || request->last < request->first)
            return refuse(err,
                          QStringLiteral("--documents: номера с 1, и первый не больше последнего, а не «%1»")
                              .arg(value));
    }
    // Checked after the loop, so --documents may come before or after --export.
    if (documents && !request->exporting)
        return refuse(err, QStringLiteral("--documents выбирает документы для --export; укажите и --export"));
    if (request->exporting) {
        // Alongside --export every other argument is refused, Qt's options included; only the
        // first is named.
        if (!rest.isEmpty())
            return refuse(err, QStringLiteral("лишний аргумент «%1»").arg(rest.first()));
        return std::nullopt;
    }
    // The window: Qt's own options are Qt's, anything else is refused as every program of the toolkit
    // refuses it.
    QList<QByteArray> bytes;
    // argv points into the buffers of bytes, which are all added before any pointer is taken and
    // stay alive until handleCommandLine returns.
    std::vector<char *> argv;
    // The program name goes first as argv[0], since the arguments passed in leave it out.
    bytes << QByteArray(Program);
    for (const QString &arg : std::as_const(rest))
        bytes << arg.toLocal8Bit();
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    return ProgramStart::handleCommandLine(int(argv.size()), argv.data(), QLatin1StringView(Program), help());
}

int exportTape(const Request &request, FILE *out, FILE *err)
{
    const SimulatorSettings settings = SimulatorSettings::load();
    // Without readable settings the data directory is unknown, so export fails with status 1
    // rather than guessing a directory.
    if (!settings.registryError.isEmpty()) {
        print(err, QStringLiteral("%1: настройки имитатора не читаются, каталог ленты неизвестен: %2\n")
                       .arg(QLatin1StringView(Program), settings.registryError));
        return Failed;
    }
    const QString tape = QDir(settings.effectiveDataDirectory()).filePath(QStringLiteral("tape.txt"));
    TapeIndex index;
    QString error;
    if (!TapeExport::readIndex(tape, &index, &error)) {
        print(err, QStringLiteral("%1: %2\n").arg(QLatin1StringView(Program), error));
        return Failed;
    }
    QList<TapeExport::Piece> pieces;
    // first is above zero only when --documents was given.
    if (request.first > 0) {
        const int count = int(index.documents().size());
        // The upper bound can be checked only here, once the tape's count is known. The message
        // names the first number that is missing: with 4 documents, "3-6" names 6 and "5-6" names
        // 5. The exit status is 2, as for any bad argument.
        if (request.last > count)
            return refuse(err, QStringLiteral("документов на ленте %2: %1, документа %3 на ней нет")
                                   .arg(count)
                                   .arg(tape)
                                   .arg(count < request.first ? request.first : request.last));
        std::vector<size_t> chosen;
        // Converted to zero-based indices: "3-5" chooses 2, 3 and 4.
        for (int n = request.first; n <= request.last; ++n)
            chosen.push_back(size_t(n - 1));
        pieces = TapeExport::documents(index, chosen);
    } else {
        pieces = TapeExport::wholeTape(index);
    }
    if (!TapeExport::save(tape, pieces, request.file, TapeExport::Images::One, &error)) {
        print(err, QStringLiteral("%1: %2\n").arg(QLatin1StringView(Program), error));
        return Failed;
    }
    // The absolute path is printed, so a relative file argument shows where it went.
    print(out, QStringLiteral("Сохранено: %1\n").arg(QFileInfo(request.file).absoluteFilePath()));
    return Saved;
}

} // namespace PanelCommandLine
