// One monitor of the TV wall: a resizable frame standing for a display output of a decoder, with a
// title bar (decoder name, division button, close button) and one or four sub-screens, one per
// decoder output. In edit mode it is moved, resized and deleted; in use mode a click on a
// sub-screen focuses that decoder output and the division button asks for one or four screens.
#pragma once

#include "ui/plans/CGridPanel.h"
#include "ui/plans/FormResizer.h"
#include "widgets/CNameLabel.h"

#include <QPoint>
#include <QPointer>

class CTVWall;
class QGridLayout;
class QMimeData;
class QToolButton;

// A label that knows which sub-screen it is and shows when it holds the focus. It shows a decoder's
// name or what a decoder output shows (an address a device gave) as every view shows such text.
class CMyLabel : public CNameLabel
{
    Q_OBJECT

public:
    // The border of a sub-screen, and of one that holds the focus (a style sheet of the label's own
    // while it has the focus; the wall's panel styles the others).
    static constexpr const char* kScreenStyle = "border:1px solid #4a5663;";
    static constexpr const char* kFocusedStyle = "QLabel{border:1px solid lightgreen;}";

    explicit CMyLabel(QWidget* parent = nullptr);

    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    qint32 m_index = 0;
};

class CGridPanelItem : public FormResizer
{
    Q_OBJECT

public:
    explicit CGridPanelItem(CGridPanel* panel);
    ~CGridPanelItem() override;

    // Binds the monitor to a device and shows its name; an id of no device leaves it unbound.
    void SetDevice(ulong devId);
    ulong GetDevice() const { return m_deviceId; }
    int GetScreenCount() const { return m_screenCount; }
    // The decoder's division as the store knows it: 0 (unknown or offline: button disabled,
    // one screen), 1 or 4. Emits nothing.
    void SetDivision(int division);
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    void SetSubScreenText(const QString& text, int index);
    // The drag and drop of decoders from a device view of this program (source: the view).
    bool AcceptsDrag(const QMimeData* data, const QObject* source) const;
    void DropData(const QMimeData* data, const QObject* source);

    QToolButton* DivisionButton() const { return m_divisionBtn; }
    QToolButton* CloseButton() const { return m_closeBtn; }
    CMyLabel* NameLabel() const { return m_nameLabel; }
    CMyLabel* SubScreen(int index) const;

signals:
    void needMoveTo(QWidget* item, QRect& rect);
    void itemSizeChanged(QWidget* item, QRect start, QRect present);
    void itemRemoved(CGridPanelItem* item);
    void channelFocused(int devId, int index);
    void decoderSeted(ulong newId, ulong oldId, CGridPanelItem* item);
    void screenNumChanged(ulong devId, int screens);

public slots:
    void itemSizeChanged(QRect start, QRect end);
    void changeScreenNum(bool four, bool notify);
    void changeScreenNum(bool four);
    void deleteSelfClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    const CGridPanel::MonitorLook& Look() const;

    CGridPanel* m_panel = nullptr;
    QPointer<CTVWall> m_wall; // the panel's owner, whose decoder map this monitor takes part in
    QFrame* m_titleBar = nullptr;
    CMyLabel* m_nameLabel = nullptr;
    QToolButton* m_divisionBtn = nullptr;
    QToolButton* m_closeBtn = nullptr;
    qint32 m_screenCount = 1;
    quint32 m_deviceId = 0;
    QGridLayout* m_screenGrid = nullptr;
    CMyLabel* m_screens[4] = {};
    QPoint m_dragStart;
    QPoint m_pressPoint;
    bool m_dragging = false;
    bool m_editable = true;
};
