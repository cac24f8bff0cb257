#pragma once

#include <QString>

class QLabel;
class QWidget;

// A caption for a field: Alt+letter and screen readers reach the field through it.
QLabel *labelFor(const QString &text, QWidget *buddy, QWidget *parent);
