/*
 * Builds a titled dialog around one fixed 370 by 92 form, which the content layout adopts, with a
 * word-wrapped label whose text SetText replaces without resizing the form.
 */
#include "ui/mainwindow/CMessageDialog.h"

#include <QVBoxLayout>

CMessageDialog::CMessageDialog(QWidget* parent) : CTitleDialog(parent)
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("CMessageDialog"));
    form->setFixedSize(370, 92);
    m_labelText = new QLabel(form);
    m_labelText->setObjectName(QStringLiteral("m_labelText"));
    m_labelText->setGeometry(70, 10, 251, 71);
    m_labelText->setWordWrap(true);
    m_contentLayout->addWidget(form);
}

void CMessageDialog::SetText(const QString& text)
{
    m_labelText->setText(text);
}
