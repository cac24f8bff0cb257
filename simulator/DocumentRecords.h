#pragma once

#include <QString>

// What the open document holds: its lines and its payments, as the model keeps them and as the store
// keeps them across a restart of the program.

// The kind of a document line.
enum LineOp {
    OpItem = 1,
    OpTare,
    OpReturnTare,
    OpVoidItem,
    OpVoidTare,
    OpVoidReturnTare,
    OpPurchase,
    OpCorrection,
    OpCancelLast
};

struct DocumentLine
{
    int op = 0;
    qint64 quantity = 0;
    qint64 price = 0;
    qint64 amount = 0; // signed effect on the document total
    QString name;
    int tax = 0;
    int section = 0;
    qint64 target = -1;     // corrections: the line they act on (-1: the whole document)
    bool cancelled = false; // withdrawn by a later correction (not stored: follows from the lines)
};

struct Payment
{
    int type = 0;
    qint64 amount = 0;
    QString card;
    QString authorisation;
};
