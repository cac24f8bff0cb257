#pragma once

class QDialog;

// Escape does not close the dialog: a document window closed that way would leave its document open in
// the registrar with no window to end it. The close box still works.
void keepOpenOnEscape(QDialog *dialog);
