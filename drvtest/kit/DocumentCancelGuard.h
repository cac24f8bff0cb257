#pragma once

#include <QString>

class CommandRunner;
class QWidget;

// Before an error reset in a document window: when the open document was caught by a failure (device
// information 13, "Ошибка в фискальной операции"), the registrar answers the reset by cancelling the
// document. The user is asked first, Enter answering "Нет"; refused, nothing is sent and the status line
// says so. True: go on with the reset.
bool confirmResetCancellingDocument(const CommandRunner &run, QWidget *window);
