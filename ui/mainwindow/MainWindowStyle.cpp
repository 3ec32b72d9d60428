#include "ui/mainwindow/MainWindowStyle.h"

#include "data/CDataCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

QString ResourcesFolder()
{
    const QString base =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QString folder = QDir::cleanPath(base + QStringLiteral("/../Resources"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString UserRootFolder()
{
    return CDataCenter::GetInstance()->UserRoot();
}

QString WithAbsoluteResources(const QString& style)
{
    QString out = style;
    out.replace(QStringLiteral("../Resources"), ResourcesFolder());
    return out;
}

QString CommonButtonStyle()
{
    return WithAbsoluteResources(QStringLiteral(
        "QToolButton{\nborder: 0px;\nbackground-image:url(../Resources/buttons/sys_bdbtn_normal.png);\n}\n"
        "QToolButton:hover{\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}\n"
        "QToolButton:pressed{\nbackground-image:url(../Resources/buttons/sys_bdbtn_press.png);\n}\n\n"
        "QToolButton:focus {\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}"));
}

void ApplyTitleLogo(QWidget* logo, QWidget* bar)
{
    const QString path = ResourcesFolder() + QStringLiteral("/NVRLogoText.png");
    const QPixmap picture(path);
    if (picture.isNull())
    {
        return;
    }
    logo->setFixedSize(picture.width(), picture.height());
    logo->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(path));
    bar->setFixedHeight(picture.height());
}

QString TitleBackStyle(const QString& barName, const QString& picture)
{
    return QStringLiteral("QWidget#%1{ background-image:url(%2);background-repeat:repeat-x;}")
        .arg(barName, picture);
}
