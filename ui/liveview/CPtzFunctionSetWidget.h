// The PTZ set-up dialog for family-2 devices: the channel's presets in a table with name, dwell
// time and speed, presets set with a chosen speed and dwell time, cruise routes built from the
// list of known presets. One of its two lower sections (presets, cruise) is open at a time.
#pragma once

#include "data/DataRecords.h"
#include "ui/liveview/CPtzSetupDialog.h"
#include "widgets/RangeSpinBox.h"

#include <memory>

class CEladticTitle;
class CPictureButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class CPtzFunctionSetWidget : public CPtzSetupDialog
{
    Q_OBJECT

public:
    explicit CPtzFunctionSetWidget(QWidget* parent = nullptr);
    ~CPtzFunctionSetWidget() override;

    // Loads the dialog for a live pane and asks the device for what the store lacks.
    void SetChannel(int pane, int device, int channel);
    // Any thread: the answer to a preset or cruise request and the request it answers.
    void OnConfigResult(const AppMessage& request, const AppMessage& answer);

    void RefreshPresetTable(int device, int channel);
    void AddOrUpdatePresetRow(PtzPresetInfo preset);
    void RemovePresetRow(int preset);
    void RefreshTourTable(int route);
    void AddTourRow(PtzPresetInfo preset);
    void RemoveTourRows(int preset);
    void ClearPresetTable();
    void ClearTourTable();
    void ClearPresetList();
    void SetTexts();

    struct Form
    {
        QWidget* m_widgetPreset = nullptr;
        CEladticTitle* m_lbPreset = nullptr;
        QLabel* m_lbPointNum = nullptr;
        RangeSpinBox* m_spinPoint = nullptr;
        QLabel* m_lbPointName = nullptr;
        QLineEdit* m_editName = nullptr;
        QLabel* m_lbSpeed = nullptr;
        RangeSpinBox* m_spinSpeed = nullptr;
        QLabel* m_lbTime = nullptr;
        RangeSpinBox* m_spinTime = nullptr;
        CPictureButton* m_btnAddPoint = nullptr;
        CPictureButton* m_btnDelPoint = nullptr;
        QTableWidget* m_tablePoint = nullptr;
        QWidget* m_widgetTrace = nullptr;
        CEladticTitle* m_lbTour = nullptr;
        QLabel* m_lbTraceNm = nullptr;
        RangeSpinBox* m_spinTrace = nullptr;
        QLabel* m_lbPointNum2 = nullptr;
        QComboBox* m_cmbPointNum = nullptr;
        CPictureButton* m_btnClear = nullptr;
        CPictureButton* m_btnAddPoint_2 = nullptr;
        CPictureButton* m_btnDelPoint_2 = nullptr;
        QTableWidget* m_tableTrace = nullptr;
    };
    const Form& form() const { return *ui; }

public slots:
    void slot_OnBtnAddpoint();
    void slot_OnBtnDelpoint();
    void slot_OnBtnAddTracepoint();
    void slot_OnBtnDelTracepoint();
    void slot_OnBtnClearTrace();
    void slot_OnTraceValueChanged(int route);
    void slot_OnTablePointListSel(int row, int column);
    void slot_OnBtnPreset();
    void slot_OnBtnTour();

private:
    void BuildForm();
    void ApplyConfigResult(const AppMessage& request, const AppMessage& answer);
    QString PresetName() const;
    // The name a table shows for a preset: its own, or its number when it has none.
    static QString ShownName(const PtzPresetInfo& preset);

    std::unique_ptr<Form> ui;
};
