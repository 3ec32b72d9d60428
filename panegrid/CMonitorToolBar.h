// The strip of buttons of a live-view grid: stop, capture, record all, stop all recordings and
// sound for the active pane, a volume slider, the panes-per-page choices and page turning. It
// knows no pane numbers: the grid adds the active pane to what it reports.
#pragma once

#include "TesselGlobal.h"

#include <QFrame>
#include <QHash>
#include <QList>

class QAction;
class QActionGroup;
class QMenu;
class QSlider;
class QToolButton;
class CPictureIcon;
class CVoiceControl;

class CMonitorToolBar : public QFrame
{
    Q_OBJECT
public:
    // The bar's widgets, kept apart so the bar's own state stays small.
    struct Widgets
    {
        CPictureIcon* stop = nullptr;
        CPictureIcon* capture = nullptr;
        CPictureIcon* recordAll = nullptr;
        CPictureIcon* stopAllRecord = nullptr;
        CPictureIcon* sound = nullptr;
        CPictureIcon* volumeBtn = nullptr;
        QSlider* volumeSlider = nullptr;
        QToolButton* wnd1 = nullptr;
        QToolButton* wnd4 = nullptr;
        QToolButton* wnd6 = nullptr;
        QToolButton* wnd8 = nullptr;
        QToolButton* wnd9 = nullptr;
        QToolButton* wnd16 = nullptr;
        QToolButton* more = nullptr;
        QToolButton* prev = nullptr;
        QToolButton* next = nullptr;
        QMenu* moreMenu = nullptr;      // no parent: deleted with the record
        CVoiceControl* voice = nullptr; // no parent: deleted with the record
        QActionGroup* group = nullptr;
        QList<QAction*> actions; // 1, 4, 6, 8, 9, 16, 25, 36, 64
    };

    explicit CMonitorToolBar(QWidget* parent = nullptr);
    ~CMonitorToolBar() override;

    void SetToolBtnEnable(bool play, bool audio);
    const Widgets& Ui() const { return *m_pUi; }
    QToolButton* CheckedButton() const { return m_pCheckedBtn; }
    // Whether the buttons show their texts (true) or icons only (the bar is too narrow).
    bool ShowsTexts() const { return m_bTexts; }

signals:
    void changePageNum(int count);
    void stopPlay();
    void capture();
    void record(bool on);
    void wndBtnClicked(Btn_type_EX type);
    void voiceChanged(int value);

public slots:
    void SetShowWndNo(int count);
    void onFrameButtonClick(QAction* action);
    void OnWndBtnClicked();
    void setWndBtnState(Btn_type_EX type, int state);
    void setVoiceValue(int value);

private:
    void InitLayout();
    void InitActions();
    void InitSkin();
    void RetranslateUi();
    void InitConnections();
    QToolButton* ButtonOf(int count) const;
    QList<CPictureIcon*> TextButtons() const;
    // Width of the bar with every text shown whole.
    int WidthWithTexts() const;
    void FitTexts();
    void ApplyTextMode();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Widgets* m_pUi = nullptr;
    QHash<CPictureIcon*, int> m_textWidths; // whole-text width of each text button
    bool m_bTexts = true;
    QToolButton* m_pCheckedBtn = nullptr;
};
