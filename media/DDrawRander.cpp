/*
 * Fills the renderer interface where DirectDraw is absent: Init fails, so CWndInfo::Play discards
 * the object and takes the QImage renderer. Only ColorConvertFor does real work, and it needs no
 * initialised object.
 */
#include "DDrawRander.h"

#include <cstring>

DDrawRander::DDrawRander(QObject* parent) : QObject(parent)
{
}

DDrawRander::~DDrawRander()
{
    Uninit();
}

int DDrawRander::Init(quintptr window, int width, int height, bool attach)
{
    m_hWnd = window;
    m_nWidth = width;
    m_nHeight = height;
    UpdateDestination();
    // There is no DirectDraw object to create on this platform.
    return ErrCreateObject;
}

int DDrawRander::Uninit()
{
    m_colorConvert = nullptr;
    return 0;
}

int DDrawRander::Render(const uchar* const planes[3], const int strides[3], int width, int height,
                        const QRect* zoom)
{
    Q_UNUSED(strides);
    Q_UNUSED(zoom);
    // A picture with nothing to paint counts as done and returns 0, not as a failure.
    if (!planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0)
        return 0;
    // Without surfaces nothing can be painted; the display object never keeps an uninitialised one.
    return -1;
}

int DDrawRander::UpdateDestination()
{
    return -1;
}

void DDrawRander::GetSize(int& width, int& height)
{
    // The destination stays all zero here, and CWndInfo::SetZoomRect takes a zero size as unknown.
    width = m_rcDest[2] - m_rcDest[0];
    height = m_rcDest[3] - m_rcDest[1];
}

ColorConvertFn DDrawRander::ColorConvertFor(const char fourcc[4])
{
    // Exactly four bytes are compared, so the code needs no terminating null.
    if (std::memcmp(fourcc, "UYVY", 4) == 0)
        return PackUYVY;
    if (std::memcmp(fourcc, "YUY2", 4) == 0)
        return PackYUY2;
    if (std::memcmp(fourcc, "YV12", 4) == 0)
        return PackYV12;
    return nullptr;
}
