#include "ui/mainwindow/CMainWidget.h"

#include <QCoreApplication>
#include <QSettings>

CMainWidget* g_mainWidget = nullptr;

CMainWidget::CMainWidget(QWidget* parent, const QString& appDir) : QWidget(parent)
{
    setObjectName(QStringLiteral("CMainWidget"));
    const QString base = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    const QSettings settings(base + QStringLiteral("/../User/Config.ini"), QSettings::IniFormat);
    setWindowTitle(settings.value(QStringLiteral("Basic/Title")).toString());
    resize(1024, 768);
}

CMainWidget::~CMainWidget()
{
    if (g_mainWidget == this)
    {
        g_mainWidget = nullptr;
    }
}

void CMainWidget::LoadPreview()
{
}
