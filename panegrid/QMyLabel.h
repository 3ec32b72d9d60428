// The drawing surface of a pane: the host's renderer hands it frames, and it paints the frame,
// a message text or the shared background picture.
#pragma once

#include <QEvent>
#include <QImage>
#include <QLabel>

class QMyLabel : public QLabel
{
    Q_OBJECT
public:
    // Posted to the surface by whoever plays a file into it when that file has ended.
    static constexpr QEvent::Type FileEndEvent = QEvent::Type(11024);

    explicit QMyLabel(QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    const QString& Message() const { return m_strMessage; }
    const QImage& Image() const { return m_image; }

    // Loads the background picture shared by all surfaces; tried once per process.
    static void LoadBackground(const QString& path);
    static bool BackgroundTried();

signals:
    void sig_sendClose();

public slots:
    // Wraps the host's RGB888 buffer (rows of width × 3 bytes) without copying; 0 drops the frame.
    // The buffer must stay valid until the next call.
    void slot_BufferChange(ulong address, int width, int height);
    // The same for a frame the host already holds as an image (implicitly shared, no copy).
    void slot_SetImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    QImage m_image;
    QString m_strMessage;
};
