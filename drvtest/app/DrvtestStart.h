#pragma once

class QApplication;
class StartForm;

// How drvtest starts, shared by its main() and the first-paint benchmark so that both build the same
// windows the same way.
namespace DrvtestStart {

// Names the application, installs the translations and, for a new user of an installed toolkit,
// registers the simulated registrar installed beside the program.
void prepare(QApplication &app);

// The start window as drvtest opens it (deletes itself on close): its driver lives on a thread of its
// own and every call of the run goes to the call journal. Show it with showStartWindow().
StartForm *createStartWindow();

// Shows the start window; its loading (the driver created, the languages read) runs once it has been
// painted, so the program's first window is on the screen before the registrar is reached. Returns at once;
// the window's loaded() says when the loading has run.
void showStartWindow(StartForm *start);

} // namespace DrvtestStart
