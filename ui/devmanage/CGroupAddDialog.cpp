/*
 * Asks for the name of a device group. The constructor builds the form and places it in the
 * content area of the title dialog; OK stores the text in m_groupName and accepts, Cancel rejects.
 * The caller reads the name after the dialog was accepted.
 */
#include "CGroupAddDialog.h"

#include "Utf8LimitValidator.h"

#include "app/CAppContext.h"
#include "core/CInitLanguage.h"
#include "widgets/CPictureButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGroupAddDialog::CGroupAddDialog(QWidget* parent) : CTitleDialog(parent)
{
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("CGroupAddDialog"));
    // The selector goes by the object name set above, so both must change together; it keeps the
    // transparent background off the child widgets.
    m_form->setStyleSheet(QStringLiteral("#CGroupAddDialog{background:rgba(0,0,0,0)}"));
    m_form->resize(331, 202);
    auto* layout = new QVBoxLayout(m_form);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    m_lbGroupName = new QLabel(m_form);
    m_lbGroupName->setObjectName(QStringLiteral("m_lbGroupName"));
    m_edGroupName = new QLineEdit(m_form);
    m_edGroupName->setObjectName(QStringLiteral("m_edGroupName"));
    // One less than kNameBytes leaves room for a terminating zero in a field of that size.
    m_edGroupName->setValidator(new Utf8LimitValidator(kNameBytes - 1, m_edGroupName));
    grid->addWidget(m_lbGroupName, 1, 0);
    grid->addWidget(m_edGroupName, 1, 2);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    m_btnOK = new CPictureButton(m_form);
    m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
    m_btnOK->setFixedSize(80, 24);
    m_btnCancel = new CPictureButton(m_form);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setFixedSize(80, 24);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    // The form is made without a parent; adding it to the dialog's layout gives it one, which then
    // deletes it.
    m_contentLayout->addWidget(m_form);

    m_lbGroupName->setText(Tr(QStringLiteral("Dev.Group Name")));
    m_btnOK->setText(Tr(QStringLiteral("OK")));
    m_btnCancel->setText(Tr(QStringLiteral("Cancel")));
    CAppContext* context = CAppContext::GetInstance();
    context->ToolButtonStyle(m_btnOK, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    context->ToolButtonStyle(m_btnCancel, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("UIInside_Operate_Chk"));
    connect(m_btnOK, &QToolButton::clicked, this, &CGroupAddDialog::slot_btnOk);
    connect(m_btnCancel, &QToolButton::clicked, this, &CGroupAddDialog::slot_btnCancel);
}

// The name is stored before accept() ends the dialog. It is taken as typed, so an empty name is
// accepted too and is left to the caller.
void CGroupAddDialog::slot_btnOk()
{
    m_groupName = m_edGroupName->text();
    accept();
}

// m_groupName keeps its earlier value, so the text typed is dropped.
void CGroupAddDialog::slot_btnCancel()
{
    reject();
}
