#pragma once
// A table of the channels of one monitoring-plan task: one row per channel of the selected window,
// or of every window with the window number first.

#include <QTableWidget>
#include <functional>

class XMLTask;

class CMytableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit CMytableWidget(QWidget* parent = nullptr);
    CMytableWidget(int rows, int columns, QWidget* parent = nullptr);

    // The name shown for a device: false when the device no longer exists.
    using DeviceNameLookup = std::function<bool(qint32 devId, QString& name)>;
    // Replaces the data-centre lookup (its name, or its address when the name is empty).
    void setDeviceNameLookup(DeviceNameLookup lookup) { m_lookup = std::move(lookup); }

    void setAllWindows(bool all) { m_allWindows = all; }
    bool allWindows() const { return m_allWindows; }
    void setSelectedWindow(int window) { m_selectedWindow = window; }
    int selectedWindow() const { return m_selectedWindow; }

    // Fills the table from the task's windows below windowCount.
    void loadTask(XMLTask* task, int windowCount);

signals:
    void sig_rbtnPressed();

public slots:
    void slot_ItemChange(QTableWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    static bool dataCentreName(qint32 devId, QString& name);
    void addRow(const QStringList& cells);

    bool m_allWindows = false;
    int m_selectedWindow = 0;
    DeviceNameLookup m_lookup = &CMytableWidget::dataCentreName;
};
