// A tool button whose icon (or background picture) is one entry of the skin's IconSetting.Conf.
#pragma once

#include <QToolButton>

class CPictureIcon : public QToolButton
{
    Q_OBJECT
public:
    explicit CPictureIcon(QWidget* parent = nullptr);

    void SetIcon(const QString& name, bool styleSheetMode = false,
                 const QString& file = QStringLiteral("IconSetting.Conf"));
    // The picture path of the last SetIcon call.
    const QString& IconPath() const { return m_strIconPath; }

private:
    QString m_strFolder;
    QString m_strIconPath;
};
