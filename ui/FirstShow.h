#pragma once

#include <functional>

class QWidget;

// Runs `load` once, when `window` is first shown (before it is painted), so that public values set
// between construction and show() or exec() are honoured. The hook is a child of the window.
void onFirstShow(QWidget *window, std::function<void()> load);
