/*
 * Implements tarvik-call. run turns the arguments into Options and exactly one input: a single
 * call from the command line, a batch file or standard input, or a recording to replay. call then
 * loops: it reads a line, parses it, creates the driver the first time a line is actually called,
 * dispatches the line, and either prints the call or compares it with the recording. The result of
 * each call is taken from an observer registered around dynamicCall, not from exceptions. Every
 * path returns one of the Exit codes, and each report is flushed as it is written.
 */
#include "CallTool.h"

#include "OperationCatalogue.h"
#include "tarvik_driver.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

#ifndef TARVIK_DEFAULT_PASSWORD
// Used only when a replayed SetPassword line carries the masked password and TARVIK_PASSWORD is
// unset or empty.
#define TARVIK_DEFAULT_PASSWORD ""
#endif
#ifndef TARVIK_VERSION
#define TARVIK_VERSION "0"
#endif

namespace {

const QString kProgram = u"tarvik-call"_s;

} // namespace

QString CallTool::failureText(const QString &operation, const QString &error)
{
    // A driver that names the operation in its description (as the simulated registrar does) is not
    // given the name a second time.
    const QString named = operation + u':';
    // With operation "Beep", the error "Beep: no device" is returned as it is, while "no device"
    // becomes "Beep: no device".
    return error.startsWith(named) ? error : named + u' ' + error;
}

CallTool::CallTool(DriverFactory factory, QTextStream &out, QTextStream &err)
    : m_factory(std::move(factory)), m_out(out), m_err(err)
{
}

QString CallTool::usage()
{
    // TARVIK_PROGID is pasted into the literal at compile time, so it must expand to a string
    // literal.
    return u"Использование: tarvik-call [--progid ID] [--json] ОПЕРАЦИЯ [АРГУМЕНТ...]\n"
           "  или:  tarvik-call [--progid ID] [--json] [--stop-on-error] --batch ФАЙЛ|-\n"
           "  или:  tarvik-call [--progid ID] [--ignore ОП[,ОП...]] [--allow-files] --replay ФАЙЛ\n"
           "  или:  tarvik-call --list | --describe ОПЕРАЦИЯ\n"
           "\n"
           "Вызывает операции драйвера фискального регистратора (ProgID по умолчанию " TARVIK_PROGID ").\n"
           "Каждый аргумент пишется как ТИП:ЗНАЧЕНИЕ, ТИП — i2, i4, r8, s, dt (дата и время ISO) или b;\n"
           "& перед аргументом отмечает аргумент, который драйвер записывает обратно (&s: — пустой\n"
           "текст для вывода). В пакетном файле один вызов в строке (ОПЕРАЦИЯ АРГУМЕНТ...); # начинает\n"
           "комментарий. Каждый вызов печатается строкой того же вида, за ней => и то, что он дал\n"
           "(результат, затем значения, записанные обратно), так что вывод пакета можно повторить.\n"
           "Пакет или запись читается и вызывается по строке; строка, которая не разбирается,\n"
           "останавливает его на себе (код выхода 2). Управляющие символы в текстах пишутся как \\n,\n"
           "\\r, \\t, \\xHH. Пароль устройства (SetPassword) печатается как ******; при повторе такой\n"
           "строки передаётся $TARVIK_PASSWORD или, если она не задана, пароль сборки по умолчанию.\n"
           "\n"
           "  --json            по объекту JSON на вызов: {\"op\", \"args\", \"result\", \"ms\"}\n"
           "  --stop-on-error   остановить пакет на первом ненулевом результате (код выхода 4)\n"
           "  --replay ФАЙЛ     выполнить запись и сообщить о каждом вызове, чей результат или\n"
           "                    записанное обратно значение отличается (код выхода 3, если есть такие)\n"
           "  --ignore ОП       с --replay: не сравнивать эти операции (зависящие от времени)\n"
           "  --allow-files     с --replay: повторять и операции, называющие файлы этого компьютера\n"
           "                    (SetLogFile, LoadImage, LoadImages); без него они пропускаются\n"
           "                    и перечисляются\n"
           "  --list            перечислить все операции драйвера, по одной в строке: имя, типы\n"
           "                    аргументов (& — записываемые обратно) и краткое описание\n"
           "  --describe ОП     показать одну операцию (код выхода 2, если такой нет)\n"
           "  --help            показать эту справку\n"
           "  --version         показать версию\n"
           "\n"
           "Коды выхода: 0 вызовы выполнены, 1 сбой вызова драйвера, 2 ошибка в командной строке\n"
           "(ничего не вызвано), 3 при повторе есть различия, 4 остановлено на ненулевом результате.\n"_s;
}

int CallTool::usageError(const QString &message)
{
    // Escaping keeps a control character from the user's input from breaking the message line.
    m_err << kProgram << ": " << CallSyntax::escapedControls(message) << '\n'
          << u"Справка: tarvik-call --help"_s << '\n';
    m_err.flush();
    return UsageError;
}

int CallTool::run(const QStringList &arguments, QTextStream &in)
{
    Options options;
    options.progId = QString::fromLatin1(TARVIK_PROGID);
    QString batch;
    QString replay;
    QStringList positional;
    // Options are read only until the first positional word; after it, every word is an argument
    // of the operation, so in "--json Foo --json" the second --json goes to Foo.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!positional.isEmpty()) {
            positional << a; // after the operation everything is an argument
            continue;
        }
        // next consumes the following word by advancing i, and returns false when the option is
        // the last word.
        auto next = [&](QString *target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments.at(++i);
            return true;
        };
        QString value;
        // Help, version, list and describe return at once, but only if no earlier word has already
        // failed.
        if (a == u"--help"_s || a == u"-h"_s) {
            m_out << usage();
            m_out.flush();
            return Ok;
        } else if (a == u"--version"_s) {
            m_out << kProgram << ' ' << QStringLiteral(TARVIK_VERSION) << '\n';
            m_out.flush();
            return Ok;
        } else if (a == u"--list"_s) {
            for (const OperationCatalogue::Operation &op : OperationCatalogue::operations())
                m_out << op.line() << '\n';
            m_out.flush();
            return Ok;
        } else if (a == u"--describe"_s) {
            if (!next(&value))
                return usageError(u"после --describe нужно имя операции"_s);
            const OperationCatalogue::Operation *op = OperationCatalogue::find(value);
            if (!op)
                return usageError(
                    u"неизвестная операция «%1» (все операции: tarvik-call --list)"_s.arg(value));
            m_out << op->line() << '\n';
            m_out.flush();
            return Ok;
        } else if (a == u"--progid"_s) {
            // A missing ProgID and an empty one are rejected alike.
            if (!next(&options.progId) || options.progId.isEmpty())
                return usageError(u"после --progid нужен ProgID"_s);
        } else if (a == u"--json"_s) {
            options.json = true;
        } else if (a == u"--stop-on-error"_s) {
            options.stopOnError = true;
        } else if (a == u"--allow-files"_s) {
            options.allowFiles = true;
        } else if (a == u"--batch"_s) {
            if (!next(&batch))
                return usageError(u"после --batch нужно имя файла или -"_s);
        } else if (a == u"--replay"_s) {
            if (!next(&replay))
                return usageError(u"после --replay нужно имя файла"_s);
        } else if (a == u"--ignore"_s) {
            if (!next(&value))
                return usageError(u"после --ignore нужны имена операций"_s);
            // Pieces are trimmed and lower-cased, and replay lower-cases the operation before
            // looking it up, so matching ignores case; "a,,B" gives a and b.
            for (const QString &op : value.split(u',', Qt::SkipEmptyParts))
                options.ignored.insert(op.trimmed().toLower());
        } else if (a.startsWith(u"--"_s) || (a.startsWith(u'-') && a != u"-"_s)) {
            return usageError(u"неизвестный параметр %1"_s.arg(a));
        } else {
            positional << a;
        }
    }
    // Exactly one input is allowed; for example, --batch together with an operation counts 2 and
    // is refused before anything is called.
    const int sources = int(!batch.isEmpty()) + int(!replay.isEmpty()) + int(!positional.isEmpty());
    if (sources != 1)
        return usageError(sources == 0 ? u"не задана операция"_s
                                       : u"задайте что-то одно: операцию, --batch или --replay"_s);
    if (!options.ignored.isEmpty() && replay.isEmpty())
        return usageError(u"--ignore используется только с --replay"_s);
    if (options.allowFiles && replay.isEmpty())
        return usageError(u"--allow-files используется только с --replay"_s);

    if (!positional.isEmpty()) {
        // One call from the command line: every argument is checked before the driver is created.
        CallSyntax::Line line;
        line.number = 1;
        line.operation = positional.first();
        const QString nameError = CallSyntax::operationNameError(line.operation);
        if (!nameError.isEmpty())
            return usageError(nameError);
        QString error;
        for (qsizetype i = 1; i < positional.size(); ++i) {
            const auto arg = CallSyntax::parseArgument(positional.at(i), &error);
            if (!arg)
                return usageError(error);
            line.arguments << *arg;
        }
        // The reader yields once and then reports the end, so call's loop runs exactly once; the
        // line given is used, and the empty text is never parsed.
        bool given = false;
        return call(
            options, u"-"_s,
            [&](QString *text) {
                if (given)
                    return false;
                given = true;
                *text = QString(); // the line is ready-made
                return true;
            },
            &line);
    }

    // A batch or a recording is read, parsed and called a line at a time, so its length costs no
    // memory; a line that does not parse stops it there.
    options.replay = !replay.isEmpty();
    const QString name = options.replay ? replay : batch;
    QFile file;
    QTextStream fromFile;
    QTextStream *stream = &in;
    // "-" reads the stream passed in as `in`.
    if (name != u"-"_s) {
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly)) {
            const QFileInfo info(name);
            // The reason tells apart a missing path, a folder and any other failure to open.
            const QString why = !info.exists() ? u"нет такого файла"_s
                                : info.isDir() ? u"это папка, а не файл"_s
                                               : u"не удаётся открыть файл (%1)"_s.arg(file.errorString());
            return usageError(u"%1: %2"_s.arg(name, why));
        }
        fromFile.setDevice(&file);
        stream = &fromFile;
    }
    // The reader holds a pointer to the stream; the file and fromFile stay alive because call
    // returns before this function does.
    return call(options, name, [stream](QString *text) { return stream->readLineInto(text); });
}

QVariantList CallTool::argumentsOf(const CallSyntax::Line &line)
{
    QVariantList args;
    for (qsizetype i = 0; i < line.arguments.size(); ++i) {
        QVariant v = line.arguments.at(i).value;
        // Only an argument position that isPassword names, and that holds exactly the masked text,
        // gets the real password.
        if (CallSyntax::isPassword(line.operation, int(i)) && v.toString() == CallSyntax::maskedPassword()) {
            const QString fromEnvironment = qEnvironmentVariable("TARVIK_PASSWORD");
            v = fromEnvironment.isEmpty() ? QStringLiteral(TARVIK_DEFAULT_PASSWORD) : fromEnvironment;
        }
        args << v;
    }
    return args;
}

void CallTool::print(const Options &options, const DriverCall &call, const QList<bool> &byRef)
{
    // JSON mode writes one compact object per call, so each call stays on one output line.
    if (options.json)
        m_out << QString::fromUtf8(QJsonDocument(CallSyntax::toJson(call)).toJson(QJsonDocument::Compact));
    else
        m_out << CallSyntax::formatCall(call, byRef);
    m_out << '\n';
    m_out.flush();
}

QStringList CallTool::differences(const CallSyntax::Line &line, const DriverCall &call)
{
    QStringList out;
    // Both sides become comparable text: a formatted result, or "!" followed by the error, so a
    // failure matches only a recorded failure with the same text.
    const QString got = call.error.isEmpty() ? CallSyntax::formatValue(call.result)
                                             : u"!"_s + CallSyntax::escapedControls(call.error.simplified());
    const QString recorded =
        line.error.isEmpty() ? CallSyntax::formatValue(line.result) : u"!"_s + line.error;
    if (got != recorded)
        out << u"результат %1, в записи %2"_s.arg(got, recorded);
    // When either side failed, the by-reference values are not compared.
    if (!call.error.isEmpty() || !line.error.isEmpty())
        return out;
    // k walks line.outputs, which holds only the by-reference values in order, while i is the
    // position among all arguments. For (i4, &s, i2, &i4), positions 1 and 3 are compared with
    // outputs 0 and 1.
    qsizetype k = 0;
    for (qsizetype i = 0; i < line.arguments.size(); ++i) {
        if (!line.arguments.at(i).byRef)
            continue;
        // A recording with fewer outputs than by-reference arguments leaves the extra ones
        // uncompared.
        if (k < line.outputs.size()) {
            const QString now = CallSyntax::formatValue(call.outputs.value(i));
            const QString then = CallSyntax::formatValue(line.outputs.at(k));
            if (now != then)
                out << u"аргумент %1: %2, в записи %3"_s.arg(i + 1).arg(now, then);
        }
        ++k;
    }
    return out;
}

int CallTool::call(const Options &options, const QString &source, const std::function<bool(QString *)> &read,
                   const CallSyntax::Line *given)
{
    // Created on the first line to be called, so a batch of only blank lines, comments or skipped
    // lines never creates a driver.
    std::shared_ptr<Driver> driver;
    int compared = 0;
    int differing = 0;
    int skipped = 0;
    int number = 0;
    QString text;
    QString error;
    while (read(&text)) {
        // number counts every line read, blank and comment lines included, so messages point at
        // the line in the file.
        ++number;
        std::optional<CallSyntax::Line> parsed;
        if (given)
            parsed = *given;
        else
            parsed = CallSyntax::parseLine(text, number, &error);
        // No line with no error means a blank or comment line; a line that fails to parse stops
        // everything with exit 2 and its file and line number.
        if (!parsed) {
            if (error.isEmpty())
                continue; // an empty or comment line
            return usageError(u"%1:%2: %3"_s.arg(source).arg(number).arg(error));
        }
        const CallSyntax::Line &line = *parsed;
        // Skipped only in a replay without --allow-files; it is counted for the summary.
        if (options.replay && !options.allowFiles && CallSyntax::namesLocalFile(line.operation)) {
            // A recording may come from anywhere: it does not choose files on this computer.
            ++skipped;
            m_out
                << u"строка %1: %2 пропущена: операция называет файл этого компьютера (--allow-files повторяет её)"_s
                       .arg(line.number)
                       .arg(line.operation)
                << '\n';
            continue;
        }
        if (!driver) {
            try {
                // A factory that throws DriverError and one that returns no driver both end the
                // run with exit 1.
                driver = m_factory(options.progId);
                if (!driver)
                    throw DriverError(u"драйвер не создан"_s);
            } catch (const DriverError &e) {
                m_err << kProgram << ": " << CallSyntax::escapedControls(e.description()) << '\n';
                m_err.flush();
                return DispatchFailure;
            }
        }
        QVariantList args = argumentsOf(line);
        QList<bool> byRef;
        for (const auto &a : line.arguments)
            byRef << a.byRef;
        DriverCall seen;
        // seen lives only for this iteration, so the observer is removed right after the call,
        // before seen goes out of scope.
        const int id = driver->addObserver([&seen](const DriverCall &c) { seen = c; });
        try {
            // A DriverError is swallowed here; seen.error decides what happens next.
            driver->dynamicCall(line.operation, args);
        } catch (const DriverError &) {
            // Reported below from what the observer saw.
        }
        driver->removeObserver(id);

        if (options.replay) {
            // Lines with no recorded result, and ignored operations, are still called but not
            // compared.
            if (!line.recorded || options.ignored.contains(line.operation.toLower()))
                continue;
            ++compared;
            const QStringList diff = differences(line, seen);
            if (!diff.isEmpty()) {
                ++differing;
                m_out << u"строка %1: %2: %3"_s.arg(line.number).arg(line.operation, diff.join(u"; "_s))
                      << '\n';
            }
            continue;
        }

        // A failed call is printed first, so its line and its error message both appear.
        print(options, seen, byRef);
        if (!seen.error.isEmpty()) {
            m_err << kProgram << ": " << CallSyntax::escapedControls(failureText(line.operation, seen.error))
                  << '\n';
            m_err.flush();
            return DispatchFailure;
        }
        // Only batches stop on a result; the single command-line call never does, and a
        // non-numeric result never stops a batch.
        if (options.stopOnError && !given) {
            bool isNumber = false;
            const int result = seen.result.toInt(&isNumber);
            if (isNumber && result != 0) {
                m_err << kProgram << ": "
                      << u"остановлено на строке %1: %2 вернула %3"_s.arg(line.number)
                             .arg(line.operation)
                             .arg(result)
                      << '\n';
                m_err.flush();
                return StoppedOnResult;
            }
        }
    }
    // With 12 compared, 2 skipped and 1 differing, this prints "повтор: сравнено вызовов: 12
    // (пропущено: 2), различаются: 1" and returns 3.
    if (options.replay) {
        QString summary = u"повтор: сравнено вызовов: %1"_s.arg(compared);
        if (skipped > 0)
            summary += u" (пропущено: %1)"_s.arg(skipped);
        summary += differing == 0 ? u", различий нет"_s : u", различаются: %1"_s.arg(differing);
        m_out << summary << '\n';
        m_out.flush();
        return differing == 0 ? Ok : Differences;
    }
    return Ok;
}
