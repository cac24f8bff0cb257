/*
 * Keeps the first refused write of one Apply as a message taken from the status line, and shows it
 * again at the end in the error tone.
 */
#include "RefusedWrites.h"

#include "StatusLine.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPrefix = u"Статус: "_s;

} // namespace

bool RefusedWrites::note(const QString &value, int result)
{
    // A result of 0 is acceptance; any other result is a refusal.
    if (result == 0)
        return true;
    // Later refusals are not recorded.
    if (m_first.isEmpty()) {
        // The comment as the write showed it, without asking the driver again.
        QString comment = m_run.shownText();
        // With Report::Prefixed the shown text starts with "Статус: "; it is cut here and added
        // back once by showFirst.
        if (m_report == CommandRunner::Report::Prefixed && comment.startsWith(kPrefix))
            comment.remove(0, kPrefix.size());
        m_first = u"Не записано «%1»: %2"_s.arg(value, comment);
    }
    return false;
}

void RefusedWrites::showFirst() const
{
    if (m_first.isEmpty())
        return;
    m_run.showText(m_report == CommandRunner::Report::Prefixed ? kPrefix + m_first : m_first,
                   StatusLine::Tone::Error);
}
