#pragma once

#include <QDialog>
#include <memory>

class DeviceContext;
class Driver;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;

// "Статистика": the open document's, the open shift's and the registrar's total counters on three tabs,
// read once when the window opens.
class dlgExtraInfo2 : public QDialog
{
    Q_OBJECT
public:
    dlgExtraInfo2(const DeviceContext &context, QWidget *parent = nullptr);

    // How many shift and total counters a registrar of this major version has.
    static int counterCount(qint32 majorVersion);
    // The counter labels 1 to 56 (index 0 is counter 1).
    static QStringList counterLabels();

    QTabBar *tbsOptions;
    QStackedWidget *pages;
    QWidget *picDocument;
    QWidget *picSession;
    QWidget *picTotal;
    QGroupBox *fraDocument;
    QGroupBox *fraSession;
    QGroupBox *fraTotal;
    QTreeWidget *lvDocument;
    QTreeWidget *lvSession;
    QTreeWidget *lvTotal;
    QLineEdit *StatusText;
    QPushButton *CmdCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void fillCounters(QTreeWidget *list, qint16 base, int count);
    void nextTab();

    std::shared_ptr<Driver> m_driver;
    qint32 m_MajorVersion;
    bool m_loaded = false;
};
