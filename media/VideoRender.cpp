/*
 * Splits one packed I420 buffer into its three planes, without copying, and passes them on to the
 * renderer.
 */
#include "VideoRender.h"

int VideoRender::RenderI420(VideoRender* render, const uchar* data, qsizetype length, int width, int height,
                            const QRect* zoom)
{
    if (!render || !data || width <= 0 || height <= 0)
        return -1;
    const qsizetype lumaBytes = qsizetype(width) * height;
    if (length < lumaBytes * 3 / 2)
        return -1;
    // At 704x576, U starts at byte 405504 and V at 506880.
    const uchar* const planes[3] = {data, data + lumaBytes, data + lumaBytes * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    return render->Render(planes, strides, width, height, zoom);
}
