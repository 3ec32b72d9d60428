// A tool button drawn from skin pictures: four state pictures (normal, hover, click, disabled),
// four more for the checked states when the button is checkable, and optional font colours.
#pragma once

#include <QStringList>
#include <QToolButton>

class CVideoPicButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CVideoPicButton(QWidget* parent = nullptr);

    void SetPicture(const QString& section, bool styleSheetMode,
                    const QString& file = QStringLiteral("PicSetting.Conf"));
    void SetPictures(const QStringList& pictures);
    void SetFontColours(const QStringList& colours);
    void SetEnabledState(bool enable);
    void ApplyState(int state);

    // The state last applied (−1 before any); lets tests and the skin tool see the picture shown.
    int CurrentState() const { return m_nState; }
    const QStringList& Pictures() const { return m_pictures; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

public slots:
    void on_clicked(bool checked);

private:
    bool CheckedLook() const { return m_bCheckable && isChecked(); }

    QStringList m_pictures;
    QStringList m_fontColours;
    QString m_strFolder;
    bool m_bPressed = false;
    bool m_bHovered = false;
    bool m_bCheckable = false;
    bool m_bHasFontColours = false;
    bool m_bStyleSheetMode = false;
    bool m_bToggleConnected = false;
    int m_nState = -1;
};
