#pragma once
// A horizontal slider between a minus and a plus button (colour controls, PTZ speed). It reports
// only what the operator does; setting the value by code stays silent.

#include <QWidget>
#include <memory>

class QHBoxLayout;
class QSlider;
class QToolButton;

class CMySlider : public QWidget
{
    Q_OBJECT
public:
    explicit CMySlider(QWidget* parent = nullptr);
    ~CMySlider() override;

    int value() const;
    void setRange(int min, int max);
    void setButtonsVisible(bool visible);

signals:
    void valueChanged(int value);

public slots:
    void setValue(int value);
    void slot_actionTriggered(int action);
    void on_m_btnPlus_clicked();
    void on_m_btnSub_clicked();

private:
    struct Form
    {
        QHBoxLayout* horizontalLayout = nullptr;
        QToolButton* m_btnSub = nullptr;
        QSlider* m_hSlider = nullptr;
        QToolButton* m_btnPlus = nullptr;
    };
    void setupForm();
    void step(int delta);

    std::unique_ptr<Form> ui;
};
