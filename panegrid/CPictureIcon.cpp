#include "CPictureIcon.h"

#include "CSkinReader.h"

#include <QPixmap>
#include <QSettings>

CPictureIcon::CPictureIcon(QWidget* parent)
    : QToolButton(parent), m_strFolder(CSkinReader::GetInstance()->PtzIconPath(QString()))
{
}

void CPictureIcon::SetIcon(const QString& name, bool styleSheetMode, const QString& file)
{
    QSettings ini(m_strFolder + QLatin1Char('/') + file, QSettings::IniFormat);
    m_strIconPath = m_strFolder + QLatin1Char('/') + ini.value(QStringLiteral("Tessel/") + name).toString();
    if (styleSheetMode)
    {
        setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + m_strIconPath +
                      QStringLiteral(")}"));
        return;
    }
    QPixmap pixmap(m_strIconPath);
    setIconSize(pixmap.size());
    setIcon(QIcon(m_strIconPath));
}
