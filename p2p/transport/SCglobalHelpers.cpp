// Small exported helpers of the SCT engine: sequence-number arithmetic, integer square root and
// speed adjustment, an in-place nth element and byte comparison.
#include "SCTEngine.h"

#include <cstring>

using namespace sct;

extern "C"
{

    // The sign gives the order, also across the wrap: a distance of 0x3fffffff or more counts as
    // wrapped and flips the sign. For a = 0 and b = 0x7fffffff the result is positive, so 0 comes
    // after.
    int sequence_cmp(uint32_t a, uint32_t b)
    {
        const int32_t d = int32_t(a - b);
        return (d < 0 ? -int64_t(d) : int64_t(d)) < 0x3fffffff ? d : int32_t(b - a);
    }

    int sequence_off(uint32_t a, uint32_t b)
    {
        const int32_t d = int32_t(a - b);
        if ((d < 0 ? -int64_t(d) : int64_t(d)) < 0x3fffffff)
            return int32_t(b - a);
        // Adding 2^31 undoes the wrap: from 0x7fffffff to 0 gives 1, and the way back gives -1.
        return int32_t(b - a + 0x80000000u);
    }

    // Both ends count, so a == b gives 1 and the range 0x7fffffff to 0 gives 2.
    int sequence_len(uint32_t a, uint32_t b)
    {
        return a <= b ? int(b - a + 1) : int(b - a + 0x80000000u + 1);
    }

    uint32_t sequence_inc(uint32_t a)
    {
        return a >= kMaxSeq ? 0 : a + 1;
    }

    uint32_t sequence_dec(uint32_t a)
    {
        return a == 0 ? kMaxSeq : a - 1;
    }

    uint32_t sequence_incN(uint32_t a, uint32_t n)
    {
        return (a + n) & kMaxSeq;
    }

    int intsqrt(int x)
    {
        // The result is at least 1, which speedadjust needs for its division.
        if (x < 4)
            return 1;
        int r = x / 2;
        int prev = 0;
        while (r != prev)
        {
            prev = r;
            r = (r + x / r) / 2;
            // Newton's steps shrink until they reach the root rounded down: 10 goes 5, 3, 3 and
            // returns 3.
            if (r >= prev)
                return prev;
        }
        return r;
    }

    int speedadjust(int x)
    {
        return 200 / intsqrt(x + 10) - 6;
    }

    void swap_int(int* a, int* b)
    {
        const int t = *a;
        *a = *b;
        *b = t;
    }

    // Moves values below the pivot v[high] to the front and returns the pivot's final index: [3,
    // 1, 2] becomes [1, 2, 3] and gives 1.
    int partation(int* v, int low, int high)
    {
        const int pivot = v[high];
        int i = low;
        for (int j = low; j < high; ++j)
            if (v[j] < pivot)
                swap_int(&v[i++], &v[j]);
        swap_int(&v[i], &v[high]);
        return i;
    }

    // Quickselect with k counted from 0; it reorders the caller's array.
    int stdint_nth_element(int* v, int count, int k)
    {
        if (!v || count <= 0 || k < 0 || k >= count)
            return 0;
        int low = 0, high = count - 1;
        while (low < high)
        {
            const int p = partation(v, low, high);
            if (p == k)
                break;
            if (p < k)
                low = p + 1;
            else
                high = p - 1;
        }
        return v[k];
    }

    int stdint_ceil(float value)
    {
        const int t = int(value);
        return float(t) < value ? t + 1 : t;
    }

    int isthesame(const void* a, const void* b, int len)
    {
        return len <= 0 || std::memcmp(a, b, size_t(len)) == 0 ? 1 : 0;
    }
}
