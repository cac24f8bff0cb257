/*
 * Implements the tarvik-call command line. run() parses the options into an Options value and
 * checks that exactly one source is given: an operation, --batch or --replay. It then hands call()
 * a reader function that yields one text line per call. call() parses each line and creates the
 * driver from the factory only when the first line actually has to be called. It calls the driver
 * through dynamicCall() while an observer captures the DriverCall record. That record is then
 * printed, as text or JSON, or, when replaying, compared with the recorded outcome by
 * differences().
 */
#include "CallTool.h"

#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

#ifndef TARVIK_DEFAULT_PASSWORD
// Empty unless the build defines one; argumentsOf() sends it in place of a masked password when
// TARVIK_PASSWORD is not set.
#define TARVIK_DEFAULT_PASSWORD ""
#endif
#ifndef TARVIK_VERSION
#define TARVIK_VERSION "0"
#endif

namespace {

const QString kProgram = u"tarvik-call"_s;

} // namespace

// The two streams are held by reference, so they must outlive the tool.
CallTool::CallTool(DriverFactory factory, QTextStream &out, QTextStream &err)
    : m_factory(std::move(factory)), m_out(out), m_err(err)
{
}

QString CallTool::usage()
{
    return u"usage: tarvik-call [--progid ID] [--json] OPERATION [ARG...]\n"
           "       tarvik-call [--progid ID] [--json] [--stop-on-error] --batch FILE|-\n"
           "       tarvik-call [--progid ID] [--ignore OP[,OP...]] [--allow-files] --replay FILE\n"
           "\n"
           "Calls operations of the fiscal registrar's driver (default ProgID QRM.Tarvik402TK.1).\n"
           "Each argument is TYPE:VALUE with TYPE i2, i4, r8, s, dt (ISO date and time) or b;\n"
           "a leading & marks an argument the driver writes back (&s: for an empty text output).\n"
           "A batch file holds one call a line (OPERATION ARG...); # starts a comment.\n"
           "Every call is printed as a line of the same form followed by => and what it gave (the\n"
           "result, then the values written back), so the output of a batch can be replayed.\n"
           "A batch or a recording is read and called a line at a time; a line that does not parse\n"
           "stops it there (exit status 2). Control characters in texts are written as \\n, \\r, \\t,\n"
           "\\xHH. The device password (SetPassword) is printed as ******; replaying such a line sends\n"
           "$TARVIK_PASSWORD, or the build's default password when it is not set.\n"
           "\n"
           "  --json            one JSON object a call: {\"op\", \"args\", \"result\", \"ms\"}\n"
           "  --stop-on-error   stop a batch at the first nonzero result (exit status 4)\n"
           "  --replay FILE     run a recording and report every call whose result or written-back\n"
           "                    value differs (exit status 3 when any does)\n"
           "  --ignore OPS      with --replay: do not compare these operations (time-dependent ones)\n"
           "  --allow-files     with --replay: also replay the operations that name files on this\n"
           "                    computer (SetLogFile, LoadImage, LoadImages); without it they are\n"
           "                    skipped and listed\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 dispatched, 1 dispatch failure, 2 usage error (nothing called),\n"
           "3 replay differences, 4 stopped on a nonzero result.\n"_s;
}

// Control characters in the message are escaped so a bad option is shown visibly on one line; the
// returned UsageError lets callers write return usageError(...).
int CallTool::usageError(const QString &message)
{
    m_err << kProgram << ": " << CallSyntax::escapedControls(message) << '\n'
          << u"Try 'tarvik-call --help'."_s << '\n';
    m_err.flush();
    return UsageError;
}

int CallTool::run(const QStringList &arguments, QTextStream &in)
{
    Options options;
    options.progId = u"QRM.Tarvik402TK.1"_s;
    QString batch;
    QString replay;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Once the operation word has been seen, every later word goes to the operation, even one
        // that starts with "-" or "--".
        if (!positional.isEmpty()) {
            positional << a; // after the operation everything is an argument
            continue;
        }
        // Takes the word after the current option and moves i past it; returns false when the
        // option is the last word.
        auto next = [&](QString *target) {
            if (i + 1 >= arguments.size())
                return false;
            *target = arguments.at(++i);
            return true;
        };
        QString value;
        if (a == u"--help"_s || a == u"-h"_s) {
            m_out << usage();
            m_out.flush();
            return Ok;
        } else if (a == u"--version"_s) {
            m_out << kProgram << ' ' << QStringLiteral(TARVIK_VERSION) << '\n';
            m_out.flush();
            return Ok;
        } else if (a == u"--progid"_s) {
            if (!next(&options.progId) || options.progId.isEmpty())
                return usageError(u"--progid needs a ProgID"_s);
        } else if (a == u"--json"_s) {
            options.json = true;
        } else if (a == u"--stop-on-error"_s) {
            options.stopOnError = true;
        } else if (a == u"--allow-files"_s) {
            options.allowFiles = true;
        } else if (a == u"--batch"_s) {
            if (!next(&batch))
                return usageError(u"--batch needs a file name or -"_s);
        } else if (a == u"--replay"_s) {
            if (!next(&replay))
                return usageError(u"--replay needs a file name"_s);
        } else if (a == u"--ignore"_s) {
            if (!next(&value))
                return usageError(u"--ignore needs operation names"_s);
            // Names are trimmed and lowercased so the check at replay ignores case; e.g. "--ignore
            // GetDate,,gettime " stores "getdate" and "gettime", and the empty part is skipped.
            for (const QString &op : value.split(u',', Qt::SkipEmptyParts))
                options.ignored.insert(op.trimmed().toLower());
        } else if (a.startsWith(u"--"_s) || (a.startsWith(u'-') && a != u"-"_s)) {
            return usageError(u"unknown option %1"_s.arg(a));
        } else {
            positional << a;
        }
    }
    // E.g. "--batch calls.txt GetDate" gives batch and positional, so sources is 2 and nothing
    // runs.
    const int sources = int(!batch.isEmpty()) + int(!replay.isEmpty()) + int(!positional.isEmpty());
    if (sources != 1)
        return usageError(sources == 0 ? u"no operation given"_s
                                       : u"give one of: an operation, --batch or --replay"_s);
    if (!options.ignored.isEmpty() && replay.isEmpty())
        return usageError(u"--ignore goes with --replay"_s);
    if (options.allowFiles && replay.isEmpty())
        return usageError(u"--allow-files goes with --replay"_s);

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
        // This reader yields exactly once, with empty text; call() uses the given ready-made line
        // instead of parsing that text, so the loop runs a single time.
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
    // A name of "-" reads from the stream passed to run(); any other name is opened as a file.
    if (name != u"-"_s) {
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly))
            return usageError(u"%1: %2"_s.arg(name, file.errorString()));
        fromFile.setDevice(&file);
        stream = &fromFile;
    }
    // The lambda keeps a pointer to a stream in this frame; file and fromFile stay alive because
    // call() returns before run() does.
    return call(options, name, [stream](QString *text) { return stream->readLineInto(text); });
}

// Copies the parsed argument values, replacing a masked password with $TARVIK_PASSWORD or, when
// that is empty, the build's default.
QVariantList CallTool::argumentsOf(const CallSyntax::Line &line)
{
    QVariantList args;
    for (qsizetype i = 0; i < line.arguments.size(); ++i) {
        QVariant v = line.arguments.at(i).value;
        // Only positions that isPassword names are replaced, and only when the text equals the
        // mask, so a real password in a recording is sent as it stands.
        if (CallSyntax::isPassword(line.operation, int(i)) && v.toString() == CallSyntax::maskedPassword()) {
            const QString fromEnvironment = qEnvironmentVariable("TARVIK_PASSWORD");
            v = fromEnvironment.isEmpty() ? QStringLiteral(TARVIK_DEFAULT_PASSWORD) : fromEnvironment;
        }
        args << v;
    }
    return args;
}

// The byRef flags tell the text form which arguments to show as written back; the JSON form is
// built from the call record alone.
void CallTool::print(const Options &options, const DriverCall &call, const QList<bool> &byRef)
{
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
    // The live error is whitespace-simplified and escaped, with a "!" prefix, so it can equal the
    // recorded error's text form.
    const QString got = call.error.isEmpty() ? CallSyntax::formatValue(call.result)
                                             : u"!"_s + CallSyntax::escapedControls(call.error.simplified());
    const QString recorded =
        line.error.isEmpty() ? CallSyntax::formatValue(line.result) : u"!"_s + line.error;
    if (got != recorded)
        out << u"result %1, recorded %2"_s.arg(got, recorded);
    // When either side failed, written-back values are not compared; only the result line is
    // reported.
    if (!call.error.isEmpty() || !line.error.isEmpty())
        return out;
    // line.outputs holds only the by-reference values, in order, while call.outputs holds every
    // argument, so k walks the former as i walks the latter; e.g. for (i4:1, &s:, &i4:0), i=1 and
    // i=2 pair with k=0 and k=1.
    qsizetype k = 0;
    for (qsizetype i = 0; i < line.arguments.size(); ++i) {
        if (!line.arguments.at(i).byRef)
            continue;
        // A recording with fewer outputs than by-reference arguments simply leaves the extra ones
        // uncompared.
        if (k < line.outputs.size()) {
            const QString now = CallSyntax::formatValue(call.outputs.value(i));
            const QString then = CallSyntax::formatValue(line.outputs.at(k));
            if (now != then)
                out << u"argument %1: %2, recorded %3"_s.arg(i + 1).arg(now, then);
        }
        ++k;
    }
    return out;
}

int CallTool::call(const Options &options, const QString &source, const std::function<bool(QString *)> &read,
                   const CallSyntax::Line *given)
{
    // Created lazily, so input with only blank, comment or skipped lines never creates a driver.
    std::shared_ptr<Driver> driver;
    int compared = 0;
    int differing = 0;
    int skipped = 0;
    // number counts every line read, blank and comment lines too, so the "source:line" in messages
    // points at the right line.
    int number = 0;
    QString text;
    QString error;
    while (read(&text)) {
        ++number;
        std::optional<CallSyntax::Line> parsed;
        if (given)
            parsed = *given;
        else
            parsed = CallSyntax::parseLine(text, number, &error);
        if (!parsed) {
            // parseLine returns nothing with an empty error for a blank or comment line; with an
            // error set, the run stops at that line with a usage error.
            if (error.isEmpty())
                continue; // an empty or comment line
            return usageError(u"%1:%2: %3"_s.arg(source).arg(number).arg(error));
        }
        const CallSyntax::Line &line = *parsed;
        // These lines are skipped before the driver is created and are counted for the replay
        // summary.
        if (options.replay && !options.allowFiles && CallSyntax::namesLocalFile(line.operation)) {
            // A recording may come from anywhere: it does not choose files on this computer.
            ++skipped;
            m_out << u"line %1: %2 skipped: it names a file on this computer (--allow-files replays it)"_s
                         .arg(line.number)
                         .arg(line.operation)
                  << '\n';
            continue;
        }
        if (!driver) {
            try {
                driver = m_factory(options.progId);
                if (!driver)
                    throw DriverError(u"the driver was not created"_s);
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
        // dynamicCall notifies observers on failure too and then rethrows, so the record in seen
        // is complete in both cases and the exception can be swallowed.
        const int id = driver->addObserver([&seen](const DriverCall &c) { seen = c; });
        try {
            driver->dynamicCall(line.operation, args);
        } catch (const DriverError &) {
            // Reported below from what the observer saw.
        }
        // The observer is removed after each call, so observers do not pile up on the driver
        // across lines.
        driver->removeObserver(id);

        if (options.replay) {
            // Lines with no recorded outcome, and ignored operations, are still called but are
            // neither compared nor counted.
            if (!line.recorded || options.ignored.contains(line.operation.toLower()))
                continue;
            ++compared;
            const QStringList diff = differences(line, seen);
            if (!diff.isEmpty()) {
                ++differing;
                m_out << u"line %1: %2: %3"_s.arg(line.number).arg(line.operation, diff.join(u"; "_s))
                      << '\n';
            }
            continue;
        }

        print(options, seen, byRef);
        // A dispatch failure ends a batch at once with status 1, with or without --stop-on-error.
        if (!seen.error.isEmpty()) {
            m_err << kProgram << ": " << line.operation << ": " << CallSyntax::escapedControls(seen.error)
                  << '\n';
            m_err.flush();
            return DispatchFailure;
        }
        // Applies only to lines read from a batch; a result that is not a number never stops it,
        // and e.g. a result of 3 stops with status 4.
        if (options.stopOnError && !given) {
            bool isNumber = false;
            const int result = seen.result.toInt(&isNumber);
            if (isNumber && result != 0) {
                m_err << kProgram << ": stopped at line " << line.number << ": " << line.operation
                      << " returned " << result << '\n';
                m_err.flush();
                return StoppedOnResult;
            }
        }
    }
    if (options.replay) {
        QString summary = u"replay: %1 calls compared"_s.arg(compared);
        if (skipped > 0)
            summary += u" (%1 skipped)"_s.arg(skipped);
        summary += differing == 0 ? u", no differences"_s : u", %1 differ"_s.arg(differing);
        m_out << summary << '\n';
        m_out.flush();
        return differing == 0 ? Ok : Differences;
    }
    return Ok;
}
