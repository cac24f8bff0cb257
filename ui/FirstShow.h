#pragma once

#include <functional>

class QDialog;
class QWidget;

// Runs `load` once, when `window` is first shown (before it is painted), so that public values set
// between construction and show() or exec() are honoured. The hook is a child of the window.
void onFirstShow(QWidget *window, std::function<void()> load);

// Shows `window`, then runs its first-show loading once the window is on the screen (mapped, and
// blocking what a modal window blocks), so that a loading that waits for the registrar runs in a window
// the user sees. Returns when the loading has run.
void showThenLoad(QWidget *window);

// Shows `window` and returns at once; its first-show loading runs from the event loop once the window has
// been painted (or, should it not be painted, a quarter of a second after). For a program's first window,
// which nothing waits on: the user sees it before its loading has run.
void showThenLoadAfterPaint(QWidget *window);
