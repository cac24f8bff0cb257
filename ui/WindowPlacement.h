#pragma once

class QRect;
class QWidget;

// Where windows open: each wholly on the available area of its screen (never under a panel or past an
// edge), centred on the window it opens over, and where the user last left it. A window's last place
// and size are kept in the program's settings under its objectName; a window without a name is only
// placed.
namespace WindowPlacement {

// Places the window now (for the showing to come, or under way): at its kept place and size if it has
// them, else centred on its parent's window (on its screen when it has no parent); then fitted into the
// available area of that screen. From then on its place and size are kept each time it hides.
void place(QWidget *window);

// The same, done when the window is first shown; a later showing only fits it into its screen again.
void placeOnFirstShow(QWidget *window);

// Moves the window, and shrinks it when it is larger (never below its minimum size hint), so that its
// frame lies wholly inside `area` (when it can).
void fitInto(QWidget *window, const QRect &area);

// fitInto() the available area of the window's own screen: for a window that has just grown.
void keepOnScreen(QWidget *window);

// The settings group the places are kept under, one key per window name.
inline constexpr char16_t kSettingsGroup[] = u"windows";

} // namespace WindowPlacement
