/*
 * Answers overlap questions by looking up nearby monitors first and comparing exact rectangles
 * second. One table keeps the rectangle of each item, the other lists the items of each bucket in
 * use. Both must change together, because Remove works out an item's buckets from its stored
 * rectangle.
 */
#include "ui/plans/WallIndex.h"

#include "ui/plans/WallGeometry.h"

#include <algorithm>

namespace
{
// Pixels 0 to 239 give bucket 0, 240 gives 1, -1 and -240 give -1, and -241 gives -2. Adding one
// before negating keeps the smallest int from overflowing.
int BucketOf(int pixel)
{
    // Rounded towards minus infinity, so that -1 and 0 fall into neighbouring buckets.
    const int bucket =
        pixel >= 0 ? pixel / WallIndex::kBucketPixels : -((-(pixel + 1)) / WallIndex::kBucketPixels) - 1;
    // Stored and queried rectangles are clamped alike, so far-out ones still meet in the edge
    // buckets: pixel 20000 would be bucket 83 and becomes 63.
    return std::clamp(bucket, -WallIndex::kBucketReach, WallIndex::kBucketReach - 1);
}
} // namespace

QRect WallIndex::BucketSpan(const QRect& rect)
{
    return QRect(QPoint(BucketOf(rect.left()), BucketOf(rect.top())),
                 QPoint(BucketOf(rect.right()), BucketOf(rect.bottom())));
}

quint64 WallIndex::Key(int x, int y)
{
    // The cast to 32 bits keeps a negative y from spilling its sign into the half that holds x.
    return (quint64(quint32(x)) << 32) | quint32(y);
}

template <typename F> void WallIndex::ForEachBucket(const QRect& span, F&& f) const
{
    for (int y = span.top(); y <= span.bottom(); ++y)
    {
        for (int x = span.left(); x <= span.right(); ++x)
        {
            f(Key(x, y));
        }
    }
}

void WallIndex::Insert(const void* item, const QRect& rect)
{
    // The old rectangle must still be stored here, or the item would stay listed in its former
    // buckets.
    Remove(item);
    m_rects.insert(item, rect);
    // An empty rectangle overlaps nothing and is found in no bucket.
    if (rect.isEmpty())
    {
        return;
    }
    ForEachBucket(BucketSpan(rect), [&](quint64 key) { m_buckets[key].append(item); });
}

void WallIndex::Remove(const void* item)
{
    const auto it = m_rects.constFind(item);
    if (it == m_rects.constEnd())
    {
        return;
    }
    if (!it->isEmpty())
    {
        ForEachBucket(BucketSpan(*it),
                      [&](quint64 key)
                      {
                          auto bucket = m_buckets.find(key);
                          if (bucket == m_buckets.end())
                          {
                              return;
                          }
                          bucket->removeOne(item);
                          if (bucket->isEmpty())
                          {
                              // Dropping emptied buckets keeps the table's size equal to the
                              // buckets in use, which Overlaps relies on to choose its search.
                              m_buckets.erase(bucket);
                          }
                      });
    }
    // Erased last, since the loop above still reads the rectangle through this iterator.
    m_rects.erase(it);
}

void WallIndex::Clear()
{
    m_buckets.clear();
    m_rects.clear();
}

bool WallIndex::Overlaps(const QRect& rect, const void* except) const
{
    if (rect.isEmpty() || m_buckets.isEmpty())
    {
        return false;
    }
    const auto overlapsIn = [&](const QVector<const void*>& bucket)
    {
        return std::any_of(bucket.cbegin(), bucket.cend(),
                           [&](const void* item) {
                               // Sharing a bucket only makes a candidate; the stored rectangle
                               // decides.
                               return item != except && WallGeometry::OverlapsRect(m_rects.value(item), rect);
                           });
    };
    const QRect span = BucketSpan(rect);
    // A rectangle reaching into more buckets than are in use looks through the used ones instead.
    if (qint64(span.width()) * span.height() > m_buckets.size())
    {
        for (auto it = m_buckets.cbegin(); it != m_buckets.cend(); ++it)
        {
            // Undoes Key, with the casts restoring negative coordinates.
            const QPoint at(int(quint32(it.key() >> 32)), int(quint32(it.key())));
            if (span.contains(at) && overlapsIn(it.value()))
            {
                return true;
            }
        }
        return false;
    }
    // ForEachBucket cannot stop early, so the flag skips the remaining lookups after a hit.
    bool found = false;
    ForEachBucket(span,
                  [&](quint64 key)
                  {
                      if (!found)
                      {
                          const auto bucket = m_buckets.constFind(key);
                          found = bucket != m_buckets.cend() && overlapsIn(*bucket);
                      }
                  });
    return found;
}
