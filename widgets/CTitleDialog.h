#pragma once
// Base of the small dialogs and pop-ups: a frameless window with its own one-line title bar (title
// on the left, close button on the right) above a bordered content frame. The operator drags it by
// its top 50 pixels. Derived dialogs put their form into m_contentLayout.

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QToolButton>

class QVBoxLayout;
class QWindow;

class CTitleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CTitleDialog(QWidget* parent = nullptr);
    ~CTitleDialog() override;

    void setTitle(const QString& text);
    QString title() const { return m_titleLabel.text(); }
    void setCloseVisible(bool visible);

    // What the close button does; the default hides the dialog, which also ends a running exec()
    // with the current result code.
    virtual void closeWindow();

public slots:
    virtual void slot_Closewindow();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Once the window shows, asks the window system again for the place the dialog was given when
    // Qt's record of the window's place disagrees with it (see the .cpp).
    void ConfirmPlace();

    // Deeper than the 23-pixel title bar: it also reaches into the top of the content.
    static constexpr int DragZoneHeight = 50;

    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_pressCursor;
    QPointer<QWindow> m_watchedWindow; // the native window whose exposure ConfirmPlace follows

protected:
    // Declared in this order so that the close button and the label go before their title bar.
    QFrame m_titleBar;
    QLabel m_titleLabel;
    QToolButton m_btnClose;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};
