// The table of one window of a monitoring task in the plan editor: one row per channel of the
// window's tour, filled by channels dropped from the editor's channel tree, each row with the stay
// time and stream the editor showed at the drop. While the task runs the table is locked: drops
// and row removals are refused with a warning.
#pragma once

#include "widgets/CMyCtrlTable.h"

class CMonitorPlanWidget;
class QMimeData;
class XMLTask;
class XMLWindow;

class CMonitorPlanTable : public CMyCtrlTable
{
    Q_OBJECT

public:
    // Column order of a row.
    enum Column
    {
        ColId = 0,
        ColName,
        ColChannel,
        ColStayTime,
        ColStream,
        ColumnCount
    };

    explicit CMonitorPlanTable(CMonitorPlanWidget* owner);

    int WindowNumber() const { return m_windowNumber; }
    void SetWindowNumber(int number) { m_windowNumber = number; }
    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }

    // Replaces the rows with the task's window of this table (none without task or number).
    void LoadWindow(XMLTask* task, int unused = 0);
    void FillFromWindow(XMLWindow* window);
    // Takes a drop from `source`; true when the drop is taken (also when a locked table refuses it
    // with its warning), false when it is ignored.
    bool DropData(const QMimeData* data, QObject* source);
    // The texts of every row, in row order.
    QList<QStringList> RowTexts() const;
    // The preset of every row, in row order: a channel's own from the task, kDroppedPreset for a
    // dropped one. The table shows none of them; they go back into the task as they came.
    QList<qint32> RowPresets() const;
    static constexpr qint32 kDroppedPreset = 0;

signals:
    void sig_show(CMonitorPlanTable* table);
    void sig_itemChanged();

public slots:
    bool remove(int row, bool& removed) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddRow(qint32 devId, qint32 channel, qint32 stayTime, qint32 stream, qint32 preset);
    static void WarnLocked();

    int m_windowNumber = 0; // 1-based task window; 0 until the editor sets it
    bool m_editable = true;
};
