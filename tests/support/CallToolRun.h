#pragma once

#include "CallTool.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// tarvik-call run in the test's process: what it printed, its exit status and how many drivers it made.
struct CallToolRun
{
    int status = -1;
    QString out;
    QString err;
    int driversCreated = 0;
};

// Runs tarvik-call with `args`, its drivers from `factory` and `input` as its standard input.
inline CallToolRun runCallTool(const QStringList &args, const CallTool::DriverFactory &factory,
                               const QString &input = QString())
{
    CallToolRun run;
    QString in = input;
    QTextStream out(&run.out), err(&run.err), inStream(&in);
    CallTool tool(
        [&](const QString &progId) {
            ++run.driversCreated;
            return factory(progId);
        },
        out, err);
    run.status = tool.run(args, inStream);
    out.flush();
    err.flush();
    return run;
}
