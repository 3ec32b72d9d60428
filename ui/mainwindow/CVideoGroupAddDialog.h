// Asks for the name of the video group into which the live view puts a channel; offers the
// existing video groups and lets the operator type a new name.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QComboBox>
#include <QLabel>

class CPictureButton;

class CVideoGroupAddDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CVideoGroupAddDialog(QWidget* parent = nullptr);

    QString m_strGroupName; // the combo box text taken on OK
    // The video group chosen from the list on OK, or -1 for a name typed: a listed group is taken by
    // its id, since the list shows its name as a view does (escaped, cut ones ending in "…").
    qint32 m_groupId = -1;
    QLabel* m_lbGroupName = nullptr;
    QComboBox* m_cmb = nullptr;
    CPictureButton* m_btnOK = nullptr;
    CPictureButton* m_btnCancel = nullptr;

public slots:
    void slot_btnOk();
    void slot_btnCancel();
};
