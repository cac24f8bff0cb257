#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

// The panel's command line. Besides the window, it saves the simulated registrar's tape as printed
// without opening any window:
//
//   tarvik-simulator-panel --export FILE.png|FILE.pdf [--documents N-M]
//
// Documents are numbered as the panel's list of documents numbers them (its column "#": 1 is the first
// document on the tape). Exit status 0 when the file is written, 1 when the tape cannot be read or the
// file cannot be written, 2 for arguments that are wrong (nothing written). Messages are in Russian, as
// the panel speaks.
namespace PanelCommandLine {

enum ExitCode { Saved = 0, Failed = 1, BadArguments = 2 };

struct Request
{
    bool exporting = false; // otherwise the window
    QString file;
    int first = 0; // documents first..last; 0: the whole tape
    int last = 0;
};

// Reads the arguments (without the program's name). Answers --help and --version and refuses wrong
// arguments (printing to `out` and `err`) with the exit status; otherwise what to do. The window's
// arguments other than these (Qt's own) are left to ProgramStart.
std::optional<int> parse(const QStringList &arguments, Request *request, FILE *out, FILE *err);

// Saves the tape of the data directory the simulator's settings name (a QGuiApplication must exist).
// Returns the exit status, having said what was done on `out` or why not on `err`.
int exportTape(const Request &request, FILE *out, FILE *err);

QString help();

} // namespace PanelCommandLine
