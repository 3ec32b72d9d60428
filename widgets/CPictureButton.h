#pragma once
// A tool button drawn from the skin's state pictures (normal, hover, pressed, disabled and the same
// four for the checked state) with a text colour per state; the skin reader fills it.

#include <QStringList>
#include <QToolButton>

class CPictureButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CPictureButton(QWidget* parent = nullptr);

    // Four pictures, or eight for a button that is checkable at the time of the call.
    void setPictures(const QStringList& pictures);
    void setPictureList(const QStringList& pictures) { setPictures(pictures); }
    void setFontColors(const QStringList& colors);
    void setPictureIndex(int i);
    void setEnabledState(bool enabled);

    QStringList pictures() const { return m_pictures; }
    // The state picture applied last; -1 before any.
    int pictureIndex() const { return m_pictureIndex; }

public slots:
    void on_clicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool checkedLook() const { return m_checkableMode && isChecked(); }

    QStringList m_pictures;
    QStringList m_fontColors;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_checkableMode = false;
    bool m_colorsSet = false;
    int m_pictureIndex = -1;
};
