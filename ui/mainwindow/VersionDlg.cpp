#include "ui/mainwindow/VersionDlg.h"

#include "core/CInitLanguage.h"
#include "ui/mainwindow/MainWindowStyle.h"

#include <QVBoxLayout>

VersionDlg::VersionDlg(QWidget* parent) : CTitleDialog(parent)
{
    setMinimumSize(425, 180 + 23);
    setMaximumSize(525, 180 + 23);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("widget"));
    form->setFixedSize(425, 180);
    m_versionInfo = new QLabel(form);
    m_versionInfo->setObjectName(QStringLiteral("m_versionInfo"));
    m_versionInfo->setGeometry(40, 10, 341, 101);
    m_versionInfo->setWordWrap(true);
    m_OKBtn = new QToolButton(form);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setGeometry(320, 120, 81, 31);
    m_OKBtn->setText(Tr(QStringLiteral("OK")));
    m_contentLayout->addWidget(form);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    m_OKBtn->setStyleSheet(CommonButtonStyle());
    connect(m_OKBtn, &QToolButton::clicked, this, &VersionDlg::onOkClicked);
}

int VersionDlg::ShowVersion(const QString& text)
{
    m_versionInfo->setText(text);
    setTitle(Tr(QStringLiteral("Vistrel Version Information")));
    return exec() == QDialog::Accepted ? 1 : 0;
}

void VersionDlg::onOkClicked()
{
    accept();
}
