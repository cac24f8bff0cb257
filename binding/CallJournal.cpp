#include "CallJournal.h"

#include "CallSyntax.h"
#include "CardNumber.h"
#include "Driver.h"

#include <QDateTime>
#include <QPointer>

CallJournal::CallJournal(qsizetype capacity, QObject *parent)
    : QObject(parent), m_capacity(capacity > 0 ? capacity : 1)
{
}

CallJournal &CallJournal::program()
{
    static CallJournal journal;
    return journal;
}

void CallJournal::attach(Driver &driver)
{
    // The driver may outlive the journal only in tests; a guard keeps the observer harmless then.
    QPointer<CallJournal> self(this);
    driver.addObserver([self](const DriverCall &call) {
        if (self)
            self->record(call);
    });
}

void CallJournal::record(const DriverCall &call)
{
    Entry e;
    e.serial = m_nextSerial++;
    e.msecsSinceEpoch = QDateTime::currentMSecsSinceEpoch();
    e.call = call;
    // The password never reaches the journal, a card number only by its last four digits (as the
    // driver's log shows it): the journal is shown, copied and saved.
    for (QVariantList *list : {&e.call.arguments, &e.call.outputs})
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (CallSyntax::isPassword(e.call.operation, int(i)))
                (*list)[i] = CallSyntax::maskedPassword();
            else if (CallSyntax::isCardNumber(e.call.operation, int(i)) &&
                     list->at(i).typeId() == QMetaType::QString)
                (*list)[i] = CardNumber::masked(list->at(i).toString());
        }
    m_entries.push_back(std::move(e));
    while (qsizetype(m_entries.size()) > m_capacity)
        m_entries.pop_front();
    emit appended();
}

void CallJournal::clear()
{
    m_entries.clear();
    emit cleared();
}
