/*
 * Shares one picture among holders by calling the addRef and release pointers that the picture
 * itself carries, so decoder pictures and heap copies are handled alike. Copying a holder adds a
 * reference, moving passes it on, and destruction gives it back. CopyOfI420 builds an OwnedPicture
 * whose count starts at 1 and adopts that reference directly.
 */
#include "CVideoPicture.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace
{
// A picture of our own making: the copy of a packed frame.
struct OwnedPicture : PlayApi_Picture
{
    std::atomic<int> refs{1};
    std::unique_ptr<uchar[]> data;

    static void AddRef(PlayApi_Picture* p) { static_cast<OwnedPicture*>(p)->refs.fetch_add(1); }
    static void Release(PlayApi_Picture* p)
    {
        auto* self = static_cast<OwnedPicture*>(p);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference.
        if (self->refs.fetch_sub(1) == 1)
            delete self;
    }
};
} // namespace

CVideoPicture::CVideoPicture(PlayApi_Picture* picture) : m_p(picture)
{
    if (m_p)
        m_p->addRef(m_p);
}

CVideoPicture CVideoPicture::CopyOfI420(const uchar* data, int width, int height)
{
    CVideoPicture out;
    if (!data || width <= 0 || height <= 0)
        return out;
    const size_t luma = size_t(width) * height;
    auto* p = new OwnedPicture;
    p->data.reset(new uchar[luma * 3 / 2]);
    std::memcpy(p->data.get(), data, luma * 3 / 2);
    p->planes[0] = p->data.get();
    p->planes[1] = p->data.get() + luma;
    // For 352 x 288, luma is 101376 bytes: U starts there and V at 126720.
    p->planes[2] = p->data.get() + luma * 5 / 4;
    p->strides[0] = width;
    p->strides[1] = p->strides[2] = width / 2;
    p->width = width;
    p->height = height;
    p->timeMs = 0;
    p->addRef = &OwnedPicture::AddRef;
    p->release = &OwnedPicture::Release;
    out.m_p = p; // the reference it was made with
    return out;
}

CVideoPicture::~CVideoPicture()
{
    if (m_p)
        m_p->release(m_p);
}

CVideoPicture::CVideoPicture(const CVideoPicture& other) : CVideoPicture(other.m_p)
{
}

CVideoPicture& CVideoPicture::operator=(const CVideoPicture& other)
{
    // The new reference is taken before the old one is dropped, so self-assignment keeps the
    // picture alive.
    CVideoPicture copy(other);
    std::swap(m_p, copy.m_p);
    return *this;
}

CVideoPicture::CVideoPicture(CVideoPicture&& other) noexcept : m_p(other.m_p)
{
    other.m_p = nullptr;
}

CVideoPicture& CVideoPicture::operator=(CVideoPicture&& other) noexcept
{
    std::swap(m_p, other.m_p);
    return *this;
}
