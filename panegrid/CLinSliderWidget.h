// The file progress slider of the playback tool bar, with a scale above it.
#pragma once

#include <QStringList>
#include <QWidget>

class QSlider;

class CLinSliderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CLinSliderWidget(QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    void setRange(int min, int max);
    QSlider* Slider() const { return m_pSlider; }
    // Texts spread evenly along the scale, first at the start and last at the end (the times of
    // day a recording covers); empty: a bare scale, since the slider's own range (per mille of
    // the file) means nothing to the operator.
    void SetScaleLabels(const QStringList& labels);
    QStringList ScaleLabels() const { return m_labels; }

signals:
    void sliderPressed();
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QSlider* m_pSlider = nullptr;
    int m_min = 0;
    int m_max = 0;
    bool m_bShowScale = true;
    int m_tickCount = 20;
    QStringList m_labels;
};
