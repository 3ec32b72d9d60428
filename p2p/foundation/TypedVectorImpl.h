// What a typed vector tells the untyped vector engine about its items: how they are constructed,
// destroyed, copied and moved, and which of these are trivial. Vector and SortedVector share it.
#pragma once

#include "p2p/foundation/TypeHelpers.h"
#include "p2p/foundation/VectorImpl.h"

namespace tarvik
{

template <class TYPE, class IMPL> class TypedVectorImpl : public IMPL
{
protected:
    TypedVectorImpl() : IMPL(sizeof(TYPE), flagsOfType()) {}
    TypedVectorImpl(const TypedVectorImpl& rhs) : IMPL(rhs) {}
    explicit TypedVectorImpl(const VectorImpl& rhs) : IMPL(rhs) {}

    void do_construct(void* storage, size_t num) const override
    {
        construct_type(reinterpret_cast<TYPE*>(storage), num);
    }
    void do_destroy(void* storage, size_t num) const override
    {
        destroy_type(reinterpret_cast<TYPE*>(storage), num);
    }
    void do_copy(void* dest, const void* from, size_t num) const override
    {
        copy_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }
    void do_splat(void* dest, const void* item, size_t num) const override
    {
        splat_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(item), num);
    }
    void do_move_forward(void* dest, const void* from, size_t num) const override
    {
        move_forward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }
    void do_move_backward(void* dest, const void* from, size_t num) const override
    {
        move_backward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }

    // The item that reading or writing beyond the items gets: one per thread, held by no vector.
    static TYPE& outOfRange()
    {
        static thread_local TYPE scratch{};
        return scratch;
    }

private:
    static uint32_t flagsOfType()
    {
        return (trait_trivial_ctor<TYPE>::value ? VectorImpl::HAS_TRIVIAL_CTOR : 0) |
               (trait_trivial_dtor<TYPE>::value ? VectorImpl::HAS_TRIVIAL_DTOR : 0) |
               (trait_trivial_copy<TYPE>::value ? VectorImpl::HAS_TRIVIAL_COPY : 0);
    }
};

} // namespace tarvik
