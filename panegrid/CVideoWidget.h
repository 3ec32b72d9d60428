// One pane of the grid: a thin title bar above the drawing surface. It reports everything the
// user does on it, with its pane number, to the grid that owns it.
#pragma once

#include "TesselGlobal.h"
#include "widgets/CNameLabel.h"

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QSubWidget;
class QVBoxLayout;

class CVideoWidget : public QFrame
{
    Q_OBJECT
public:
    // `parent` is the owning grid; the pane connects itself to the grid's slots and signals.
    CVideoWidget(QWidget* parent, int number);
    ~CVideoWidget() override;

    virtual void SetActive(bool active);
    virtual QString GetSpeedInfo() const { return m_strSpeed; }

    int Number() const { return m_nNumber; }
    bool IsActive() const { return m_bActive; }
    QSubWidget* Surface() const { return m_pSubWidget; }
    QWidget* TitleBar() const { return m_pTitleWidget; }
    QString Caption() const { return m_strCaption; }
    bool RecordMarkShown() const;

signals:
    void sig_activWnd(int number);
    void sig_OnMouseRightBtnClick(int number);
    void sig_OnBtnClick(int number, Btn_type_EX type);
    void sig_dbWndclick(int number, int regionMode);
    void sig_setBtnCheck(Btn_type_EX type, bool checked);
    void sig_resetWnd();
    void sig_wndMesInfo(WndMessage_type type, int value, QString text);
    void sig_sendPtzCommand(int number, int command, int stop);
    void sig_RectanglePoint(int number, QPoint start, QPoint end);

public slots:
    void slot_onMousePress(QSubWidget* surface);
    void slot_OnMouseRightClick();
    void slot_dbVideoWidget(int number, int regionMode);
    void slot_sendPtzCommand(int command, int stop);
    void slot_RectanglePoint(QPoint start, QPoint end);
    void slot_SendClose();
    virtual void slot_setBtnCheck(Btn_type_EX type, bool checked);
    virtual void slot_resetWnd();
    virtual void slot_wndMesInfo(WndMessage_type type, int value, QString text);

protected:
    // Shows the caption elided to the title bar's width.
    void ShowCaption();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QVBoxLayout* m_pMainLayout = nullptr;
    QHBoxLayout* m_pTitleLayout = nullptr;
    QWidget* m_pTitleWidget = nullptr;
    CNameLabel* m_pTitleLabel = nullptr;
    QLabel* m_pRecordMark = nullptr;
    QSubWidget* m_pSubWidget = nullptr;
    int m_nNumber = 0;
    bool m_bActive = false;
    QString m_strSpeed;
    QString m_strTitle;
    QString m_strTitle2;
    QString m_strCaption;
};
