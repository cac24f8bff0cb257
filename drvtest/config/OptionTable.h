#pragma once

#include <QString>
#include <QtGlobal>
#include <span>

// One option control of the settings window: which option it shows, where the value comes from and
// goes to, where Apply writes it, and when it can be changed.
struct OptionRow
{
    enum class Kind {
        Check,     // a check box: 1 ticked, 0 clear
        Choice,    // option buttons control_0, control_1, ...: the index of the chosen one
        UpDown,    // a number field bound to an up-down: the up-down's value
        Number,    // a text field: its leading number
        PaperType, // option buttons standing for the paper types 0, 1, 4, 5 and 255
    };
    enum class Source {
        Device,     // GetDeviceOpt / SetDeviceOpt, read with the other device options
        VersionSix, // read, changeable and written on version 6 only, read after the other device options
        Driver,     // GetDriverOpt / SetDriverOpt, read last
    };
    enum class Needs {
        Any,
        OwnVersion3,    // disabled when the version the window reads itself is below 3
        BarCodeHeights, // disabled below version 3, with the bar-code commands
        FullCut,        // cleared and disabled on versions 4.1 and 4.2
        Version6Up,     // disabled below version 6; loaded and written on version 6 only
    };
    enum Flag {
        BetweenShifts = 1, // disabled while a shift is open
        TickedWhenSet = 4, // a check box ticked for any value but 0 (not only for 1)
    };

    qint16 number; // option number (unused for the paper type, device information 45)
    Kind kind;
    Source source;
    const char16_t *control; // the box, the option buttons' common name, the up-down, the field
    const char16_t *field;   // the text field bound to an up-down
    int buttons;             // option buttons in a choice
    int apply;               // place in Apply's order, from 1; 0: Apply never writes it
    int flags;
    Needs needs;
    qint16 unread; // the loaded value when the registrar is not asked (the VersionSix rows elsewhere)

    QString name() const { return QString::fromUtf16(control); }
    QString fieldName() const { return QString::fromUtf16(field); }
    bool has(Flag flag) const { return (flags & flag) != 0; }
};

namespace OptionTable {

// Every option control of the settings window, in the order the window reads them when it opens.
std::span<const OptionRow> rows();

// Row indices in the order Apply writes them (rows Apply never writes left out).
std::span<const int> applyOrder();

// The paper types of the paper-type buttons 0..4.
std::span<const qint16> paperTypes();

} // namespace OptionTable
