#pragma once

#include "CommandRunner.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class DeviceContext;
class QTreeWidget;
namespace Ui {
class dlgExtraInfo2;
}

// "Статистика": the open document's, the open shift's and the registrar's total counters on three tabs,
// read once when the window opens.
class dlgExtraInfo2 : public QDialog
{
    Q_OBJECT
public:
    dlgExtraInfo2(const DeviceContext &context, QWidget *parent = nullptr);
    ~dlgExtraInfo2() override;

    // The counter labels 1 to 56 (index 0 is counter 1).
    static QStringList counterLabels();

private:
    void load();
    // Reads counters 1 to `count` at base + k into `list`.
    void fillCounters(QTreeWidget *list, qint16 base, int count);
    void nextTab();

    std::unique_ptr<Ui::dlgExtraInfo2> ui;
    CommandRunner m_run;
    const int m_counterCount;
};
