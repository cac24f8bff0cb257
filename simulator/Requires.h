#pragma once

#include <initializer_list>

// Document kinds a command accepts (1 sale ... 9 purchase return).
class DocKinds
{
public:
    constexpr DocKinds() = default;
    constexpr DocKinds(std::initializer_list<int> kinds)
    {
        for (int k : kinds)
            m_bits |= 1u << k;
    }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr bool contains(int kind) const { return kind >= 0 && kind < 16 && (m_bits >> kind) & 1u; }

private:
    unsigned m_bits = 0;
};

// What a command needs of the device before it acts. The command frame checks the fields in the order
// they are declared here and stops at the first one that is not met: that one's code is the result.
// A command whose own parameter checks come between two of these gives two of them (before and after
// its parameters), so the order in which errors win stays the command's own.
struct Requires
{
    enum class Model {
        Any,
        Version3,        // major version 3 and later
        Version3Minor1,  // major version 3 and later with minor version 1 and later (images, bar codes)
        Version4,        // major version 4 and later
        Version6,        // major version 6 only
        WithEklz,        // models with an ЭКЛЗ
        WithLineDisplay, // models with a customer line display
    };
    enum class Shift {
        Any,
        Closed,        // SessionOpen when the shift is open
        Open,          // SessionClosed when it is not
        OpenOrOverdue, // SessionClosed when it is not open and the business day is not overdue either
    };
    enum class Document {
        Any,
        None, // DocumentOpen when a document is open
        Open, // NoDocument when none is
    };
    enum class Duration {
        Unchecked,
        Checked,          // SessionTooLong when the business day is overdue
        ForFiscalDocument // the same, when the open document is a fiscal one
    };
    enum class Printer {
        Unchecked,
        Ready,                  // the printer's fault when it has one
        ReadyElseDocumentError, // the same, and the open document goes into the error state
    };

    bool device = true; // the initialised device; false: the driver's own settings, no transaction
    Model model = Model::Any;
    Shift shift = Shift::Any;
    bool purchaseMode = false; // PurchaseModeOff: version 6 with purchases switched off (option 46)
    Document document = Document::Any;
    bool notInError = false;    // DocumentInError when the open document is in the error state
    DocKinds kinds{};           // NotInThisDocument for another kind of open document
    bool kindNamed = true;      //   with the document's title as the detail
    bool noPayment = false;     // PaymentStarted once the document has payments (in the device or cached)
    bool betweenShifts = false; // OnlyBetweenSessions while the shift or the business day is open
    Duration duration = Duration::Unchecked;
    bool fiscalMemory = false;    // FiscalMemoryFull when every record of the fiscal memory is used
    bool eklzSpace = false;       // EklzFull when the ЭКЛЗ of the model is full
    bool drawerUnlocked = false;  // DrawerLocked (option 30)
    bool clerk = false;           // NoClerk when no clerk is set
    bool displayUnlocked = false; // DisplayLocked (option 41)
    Printer printer = Printer::Unchecked;
};
