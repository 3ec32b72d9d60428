// One decoded picture held by reference: the play library's own picture (no copy on its way from the
// decoder to the pane), or, from a library that hands out packed frames only, a copy of one. Copying
// the holder takes a reference; the planes are never written while anyone holds them.
#pragma once

#include "PlayApi.h"

#include <QtGlobal>

class CVideoPicture
{
public:
    CVideoPicture() = default;
    // Takes a reference of its own on `picture` (null: no picture).
    explicit CVideoPicture(PlayApi_Picture* picture);
    // A copy of a packed I420 frame of width x height x 3 / 2 bytes.
    static CVideoPicture CopyOfI420(const uchar* data, int width, int height);
    ~CVideoPicture();
    CVideoPicture(const CVideoPicture& other);
    CVideoPicture& operator=(const CVideoPicture& other);
    CVideoPicture(CVideoPicture&& other) noexcept;
    CVideoPicture& operator=(CVideoPicture&& other) noexcept;

    bool IsNull() const { return m_p == nullptr; }
    int Width() const { return m_p ? m_p->width : 0; }
    int Height() const { return m_p ? m_p->height : 0; }
    const uchar* const* Planes() const { return m_p->planes; }
    const int32_t* Strides() const { return m_p->strides; }

private:
    PlayApi_Picture* m_p = nullptr;
};
