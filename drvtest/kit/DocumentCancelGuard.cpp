/*
 * Asks the user before an error reset that would cancel the open document, and lets the reset go
 * on unasked in any other state.
 */
#include "DocumentCancelGuard.h"

#include "CommandRunner.h"
#include "DriverValue.h"
#include "Prompts.h"
#include "ProtocolNumbers.h"

using namespace Qt::StringLiterals;

bool confirmResetCancellingDocument(const CommandRunner &run, QWidget *window)
{
    // Only the value 1 leads to the question; 0 or any other value returns true at once.
    if (DriverValue::whole16(run.driver().deviceInfo(DeviceInfo::DocumentError)) != 1)
        return true;
    const auto answer = Prompts::instance().question(
        window, u"Сброс ошибки"_s,
        u"Документ прерван ошибкой фискальной операции. Сброс ошибки отменит его в регистраторе: все, что в "
        u"нем зарегистрировано, будет аннулировано.\n\nСбросить ошибку и отменить документ?"_s,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return true;
    // Nothing is sent to the registrar when the user refuses.
    run.show(u"Сброс ошибки не выполнен: документ остается открытым."_s);
    return false;
}
