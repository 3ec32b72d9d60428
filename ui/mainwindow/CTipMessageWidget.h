// The toast: a small box that slides up in the bottom-right corner of the screen with a short
// notice, stays for a few seconds unless the mouse rests on it, and, when its text names an
// existing local file and the operator clicks it, opens the file's folder.
#pragma once

#include "widgets/CTitleDialog.h"

#include <QRect>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <functional>

class CTipMessageWidget : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kStepMs = 100;
    static constexpr int kSlideSteps = 20; // the slide takes 2 s
    static constexpr int kLastStep = 60;   // about 6 s after the start the box closes

    explicit CTipMessageWidget(QWidget* parent = nullptr);
    ~CTipMessageWidget() override;

    void SetMessage(const QString& text);
    // The text is the absolute path of an existing file: a click opens its folder.
    static bool NamesFile(const QString& text);
    int Step() const { return m_step; }
    bool Hovered() const { return m_bHovered; }
    QTextEdit* TextEdit() const { return m_textEdit; }
    // Sets the area the box slides into (the available desktop by default).
    void SetDesktopRect(const QRect& rect) { m_desktopRect = rect; }

    // How a folder is opened; tests replace it. Returns whether it opened.

signals:
    void sig_TipMessageClose();

public slots:
    void slot_Closewindow() override;
    void slot_TimerOut();
    void slot_OpenUrl();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* m_textEdit = nullptr;
    QTimer m_timer;
    QRect m_desktopRect;
    QRect m_ownRect;
    int m_step = 1;
    bool m_bHovered = false;
};
