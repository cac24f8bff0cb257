#pragma once

#include <functional>

class CommandRunner;
class QAbstractButton;
class QLineEdit;

// The discount and surcharge group of the receipt windows (sale, purchase): an absolute correction, a
// percentage, and an absolute one with a text. Each amount is a whole number by the regional rules; a
// field that does not convert is refused, named by its command's caption, and nothing is sent. After
// each call the window refreshes its document block.
struct CorrectionCommands
{
    QAbstractButton *absolute; // CmdItemChange
    QLineEdit *absoluteAmount; // TxtAbsCh
    QAbstractButton *percent;  // CmdProcChange
    QLineEdit *percentAmount;  // TxtChProc
    QAbstractButton *withText; // CmdAbsoluteChangeText
    QLineEdit *withTextAmount; // TxtAbsChText
    QLineEdit *text;           // TxtAbsoluteChangeText

    void bind(const CommandRunner &run, std::function<void()> refresh) const;
};
