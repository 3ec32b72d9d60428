/*
 * Looks up a picture name in the skin's settings and shows that picture either as the button's
 * icon, at its own size, or as a style sheet background.
 */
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
    const QString settingsPath = m_strFolder + QLatin1Char('/') + file;
    QString picture;
    // An unreadable settings file leaves the name empty, so the stored path then ends in the slash
    // after the folder.
    if (CSkinReader::Readable(settingsPath))
        picture =
            QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("Tessel/") + name).toString();
    m_strIconPath = m_strFolder + QLatin1Char('/') + picture;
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
