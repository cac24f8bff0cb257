#pragma once

class QWidget;

namespace WindowPlacement {

// Moves the window to the centre of the screen it is on (its first showing).
void centreOnScreen(QWidget *window);

} // namespace WindowPlacement
