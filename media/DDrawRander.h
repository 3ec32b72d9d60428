// The hardware renderer of Windows builds (DirectDraw into the pane's native window). This platform
// has no DirectDraw, so Init reports that the DirectDraw object cannot be created and the display
// object falls back to QImageRender. The YUV packing of its surfaces stays available.
#pragma once

#include "VideoRender.h"
#include "YuvPacking.h"

#include <QObject>

class DDrawRander : public QObject, public VideoRender
{
    Q_OBJECT
public:
    enum InitResult
    {
        InitOk = 0,
        ErrCreateObject = -1,
        ErrCooperativeLevel = -2,
        ErrPrimarySurface = -3,
        ErrDrawSurfaces = -4,
        ErrBlitCaps = -5,
        ErrReadCaps = -6
    };

    explicit DDrawRander(QObject* parent = nullptr);
    ~DDrawRander() override;

    int Init(quintptr window, int width, int height, bool attach) override;
    int Uninit() override;
    int Render(const uchar* const planes[3], const int strides[3], int width, int height,
               const QRect* zoom) override;
    int UpdateDestination() override;
    void GetSize(int& width, int& height) override;

    // The packing function for a YUV surface format ("UYVY", "YUY2", "YV12"); null for any other.
    static ColorConvertFn ColorConvertFor(const char fourcc[4]);

private:
    quintptr m_hWnd = 0;
    int m_nWidth = 352;
    int m_nHeight = 288;
    ColorConvertFn m_colorConvert = nullptr;
    int m_rcDest[4] = {0, 0, 0, 0}; // left, top, right, bottom relative to the monitor origin
    int m_monitorX = 0;
    int m_monitorY = 0;
};
