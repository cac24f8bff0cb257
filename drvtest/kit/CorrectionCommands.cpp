/*
 * Wires the three discount and surcharge buttons of a receipt window to their driver calls. One
 * local lambda is applied once per button, and each resulting click reads the amount through a
 * FieldReader. It sends the operation with the amount, and for the text correction also the text
 * field's content, then refreshes the document block.
 */
#include "CorrectionCommands.h"

#include "CommandRunner.h"
#include "FieldReader.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace Qt::StringLiterals;

void CorrectionCommands::bind(const CommandRunner &run, std::function<void()> refresh) const
{
    // `caption` names the field in a refusal; `extra` is the text of the correction with a text.
    auto correction = [&run, refresh](QAbstractButton *button, QLineEdit *field, const QString &caption,
                                      const QString &progress, const QString &operation, QLineEdit *extra) {
        // Widgets, captions and `refresh` are copied into the command, but `run` is held by
        // reference and must still exist whenever a button is clicked.
        run.bind(button, [=, &run] {
            FieldReader in(run);
            const qint32 amount = in.whole32(field, caption);
            // The refusal is already shown; returning here sends nothing and also skips the
            // refresh.
            if (!in.ok())
                return;
            if (extra)
                run.command(progress, operation, amount, extra->text());
            else
                run.command(progress, operation, amount);
            // Runs whatever the driver answered.
            refresh();
        });
    };
    correction(absolute, absoluteAmount, u"Абсолютная Скидка / Наценка"_s, u"Абсолютная скидка/наценка..."_s,
               u"AbsoluteCorrection"_s, nullptr);
    correction(percent, percentAmount, u"Процентная Скидка / Наценка"_s, u"Процентная скидка/наценка..."_s,
               u"PercentCorrection"_s, nullptr);
    correction(withText, withTextAmount, u"Абсолютная Скидка / Наценка с текстом"_s,
               u"Абсолютная скидка/наценка с текстом..."_s, u"AbsoluteCorrectionText"_s, text);
}
