#pragma once

#include "CallSyntax.h"
#include "Driver.h"

#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

// tarvik-call: calls driver operations from the command line or from batch files, or replays a recording
// and reports what differs. A replay skips (and lists) the operations that name files on this computer
// unless asked to replay them. Exit status: 0 the calls were dispatched (a result is data, not a status);
// 1 a dispatch failure; 2 a usage error (nothing called); 3 a replay found differences; 4 a batch stopped
// on a nonzero result (--stop-on-error).
class CallTool
{
public:
    using DriverFactory = std::function<std::shared_ptr<Driver>(const QString &progId)>;

    enum Exit { Ok = 0, DispatchFailure = 1, UsageError = 2, Differences = 3, StoppedOnResult = 4 };

    CallTool(DriverFactory factory, QTextStream &out, QTextStream &err);

    // `arguments` without the program name; `in` is read for "--batch -".
    int run(const QStringList &arguments, QTextStream &in);

    static QString usage();
    // A dispatch failure of `operation` as the tool reports it: the operation's name once, then why.
    static QString failureText(const QString &operation, const QString &error);

private:
    struct Options
    {
        QString progId;
        bool json = false;
        bool stopOnError = false;
        bool replay = false;
        bool allowFiles = false; // a replay calls the operations that name local files
        QSet<QString> ignored;
    };

    // Calls the lines `read` gives one at a time (false at the end), parsing each just before its call;
    // `given` is a line already parsed, called once. `source` names the input in messages.
    int call(const Options &options, const QString &source, const std::function<bool(QString *)> &read,
             const CallSyntax::Line *given = nullptr);
    // The arguments of a line as the driver gets them (a masked password replaced by the real one).
    static QVariantList argumentsOf(const CallSyntax::Line &line);
    void print(const Options &options, const DriverCall &call, const QList<bool> &byRef);
    // Differences between a replayed call and its recording, one text each.
    static QStringList differences(const CallSyntax::Line &line, const DriverCall &call);
    int usageError(const QString &message);

    DriverFactory m_factory;
    QTextStream &m_out;
    QTextStream &m_err;
};
