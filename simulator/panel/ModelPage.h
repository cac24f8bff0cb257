#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class ModelPage;
}
struct SimulatorSettings;

// The model page: major and minor version, serial, tax and registration numbers, ЭКЛЗ capacity. Written
// to the registry by "Применить"; the device takes them at its next InitDevice.
class ModelPage : public QWidget
{
    Q_OBJECT

public:
    explicit ModelPage(QWidget *parent = nullptr);
    ~ModelPage() override;

    // Shows the registry's values, unless the user is editing them.
    void load(const SimulatorSettings &settings);
    bool isEdited() const { return m_edited; }

signals:
    void status(const QString &text);

private:
    void apply();
    void show(const SimulatorSettings &settings);
    void setEdited(bool edited);

    std::unique_ptr<Ui::ModelPage> ui;
    bool m_edited = false;
    bool m_loading = false;
};
