#include "ui/mainwindow/TipsDlg.h"

#include "app/AppLog.h"
#include "app/CAppContext.h"
#include "core/CInitLanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TipsDlg::TipsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TipsDlg"));
    m_iconLabel = new QLabel(this);
    m_textLabel = new QLabel(this);
    m_textLabel->setWordWrap(true);
    m_okButton = new QPushButton(Tr(QStringLiteral("Sys.OK")), this);
    m_cancelButton = new QPushButton(Tr(QStringLiteral("Sys.Cancel")), this);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(m_iconLabel);
    body->addWidget(m_textLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

void TipsDlg::Prepare(const QString& text, const QString& title, bool hideCancel, int iconKind)
{
    m_textLabel->setText(text);
    if (!title.isEmpty())
    {
        setWindowTitle(title);
    }
    if (iconKind == IconWarning)
    {
        const QString path =
            CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("Warning_tip"));
        m_iconLabel->setPixmap(QPixmap(path));
    }
    m_cancelButton->setVisible(!hideCancel);
}

int TipsDlg::ShowMessage(const QString& text, const QString& title, bool hideCancel, int iconKind)
{
    Prepare(text, title, hideCancel, iconKind);
    qCInfo(lcApp) << "tip shown:" << text;
    return exec();
}
