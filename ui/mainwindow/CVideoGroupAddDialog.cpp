/*
 * Asks for a video group and hands the answer back in two public fields. The constructor builds
 * the form and fills the editable combo box once from the data center, keeping groups of one type,
 * so a group added while the dialog exists does not appear. OK stores the text and the id before
 * it accepts; Cancel rejects and leaves both fields as they were, so callers should read them only
 * after an accepted result.
 */
#include "ui/mainwindow/CVideoGroupAddDialog.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
#include "data/CDataCenter.h"
#include "data/DataRecords.h"
#include "widgets/CPictureButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace
{
constexpr int kVideoGroupType = 1;
}

CVideoGroupAddDialog::CVideoGroupAddDialog(QWidget* parent) : CTitleDialog(parent)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CVideoGroupAddDialog"));
    // The selector names this one object, so the transparent background does not spread to the
    // child widgets.
    page->setStyleSheet(QStringLiteral("#CVideoGroupAddDialog{background:rgba(0,0,0,0)}"));
    page->resize(293, 150);
    page->setMinimumSize(293, 150);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    m_lbGroupName = new QLabel(page);
    m_lbGroupName->setObjectName(QStringLiteral("m_lbGroupName"));
    m_cmb = new QComboBox(page);
    m_cmb->setObjectName(QStringLiteral("m_cmb"));
    m_cmb->setEditable(true);
    grid->addWidget(m_lbGroupName, 0, 0);
    grid->addWidget(m_cmb, 0, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_btnOK = new CPictureButton(page);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnOK->setFixedSize(80, 24);
    m_btnCancel = new CPictureButton(page);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setFixedSize(80, 24);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    m_contentLayout->addWidget(page);

    m_lbGroupName->setText(Tr(QStringLiteral("Dev.Group Name")));
    m_btnOK->setText(Tr(QStringLiteral("OK")));
    m_btnCancel->setText(Tr(QStringLiteral("Cancel")));
    CAppContext* context = CAppContext::GetInstance();
    context->ToolButtonStyle(m_btnOK, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    context->ToolButtonStyle(m_btnCancel, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    connect(m_btnOK, &QToolButton::clicked, this, &CVideoGroupAddDialog::slot_btnOk);
    connect(m_btnCancel, &QToolButton::clicked, this, &CVideoGroupAddDialog::slot_btnCancel);

    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo group;
    // A return code of 0 means a group was delivered; any other code ends the walk, whether it
    // stands for the end or for an error.
    for (int rc = data->FirstGroup(group); rc == 0; rc = data->NextGroup(group))
    {
        if (group.Type == kVideoGroupType)
        {
            m_cmb->addItem(ShownText::Line(GroupDisplayName(group)), group.ID);
        }
        // Starts each step with a fresh record, so that no value of the previous group can carry
        // over into the next.
        group = GroupInfo();
    }
    if (m_cmb->count() > 0)
    {
        m_cmb->setCurrentIndex(0);
    }
}

void CVideoGroupAddDialog::slot_btnOk()
{
    m_strGroupName = m_cmb->currentText();
    const int row = m_cmb->currentIndex();
    // Typing by itself does not move the current index, so the row may still point at the group
    // picked before. With "Gate" (id 7) picked in row 0 and "Yard" typed over it, the texts differ
    // and the id becomes -1; left untouched, it is 7. The row test comes first because an empty
    // list gives row -1.
    m_groupId = row >= 0 && m_cmb->itemText(row) == m_strGroupName ? m_cmb->itemData(row).toInt() : -1;
    accept();
}

void CVideoGroupAddDialog::slot_btnCancel()
{
    reject();
}
