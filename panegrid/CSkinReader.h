// Tessel's skin reader: the resource folders beside the program and the values of OEMStyle.conf
// that the grid, its panes and the live tool bar use. One per process, created on first use and
// dropped when a grid is destroyed so that the next user reads the skin files again.
#pragma once

#include <QColor>
#include <QString>

class CSkinReader
{
public:
    static CSkinReader* GetInstance();
    static void ReleaseInstance();

    // The folder the "../Resources" paths are resolved against: the program folder unless a test
    // points it elsewhere. Takes effect for readers and buttons created afterwards.
    static QString ApplicationDir();
    static void SetApplicationDir(const QString& dir);
    // Absolute "../Resources/buttons/" under the program folder, or the program folder itself
    // when it is missing (the picture buttons' and the timeline thumb's fallback).
    static QString ButtonsDirOrAppDir();

    // Sets colour's red, green and blue from "r:g:b"; leaves it unchanged when the text has no
    // ':' after at least one character.
    static void ParseColour(const QString& text, QColor& colour);
    // True when the skin file may be handed to QSettings, which reads it whole: a regular file
    // within the bound of text files. Anything else reads as a file without values.
    static bool Readable(const QString& path);

    const QString& IconsDir() const { return m_strIconsDir; }
    const QString& ResourcesDir() const { return m_strResourcesDir; }
    const QString& ButtonsDir() const { return m_strButtonsDir; }
    const QString& BarStyle() const { return m_strBarStyle; }
    const QString& TitleStyle() const { return m_strTitleStyle; }
    const QString& PaneStyle() const { return m_strPaneStyle; }
    const QColor& FlushColour() const { return m_flushColour; }
    int BarPlace() const { return m_nBarPlace; }
    int BarHeight() const { return m_nBarHeight; }
    int ContentSpace() const { return m_nContentSpace; }
    int StopBtnHeight() const { return m_nStopBtnHeight; }
    int StopBtnMaxWidth() const { return m_nStopBtnMaxWidth; }
    int StopBtnMinWidth() const { return m_nStopBtnMinWidth; }
    int OneScreenBtnHeight() const { return m_nOneScreenBtnHeight; }
    int OneScreenBtnWidth() const { return m_nOneScreenBtnWidth; }

    QString ConfValue(const QString& file, const QString& key) const;
    QString PtzIconPath(const QString& name) const;
    QString PictureButtonStyle(const QString& section, bool hideMenuIndicator,
                               const QString& file = QStringLiteral("PicSetting.Conf")) const;

private:
    CSkinReader();
    void ReadBarSettings();
    void ReadPaneSettings();
    static QString ExistingDir(const QString& relative);

    QString m_strIconsDir;
    QString m_strResourcesDir;
    QString m_strButtonsDir;
    QString m_strBarStyle;
    QString m_strTitleStyle;
    QString m_strPaneStyle;
    QColor m_flushColour;
    int m_nBarPlace = 0;
    int m_nBarHeight = 0;
    int m_nContentSpace = 0;
    int m_nStopBtnHeight = 0;
    int m_nStopBtnMaxWidth = 0;
    int m_nStopBtnMinWidth = 0;
    int m_nOneScreenBtnHeight = 0;
    int m_nOneScreenBtnWidth = 0;
};
