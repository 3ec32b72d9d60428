#pragma once
// A device-tree model, or the tree widget whose model it is, that keeps its node records in an
// index: a drop asks it whether a dropped record is one of its live nodes instead of walking every
// row of the model.

class INodeIndex
{
public:
    virtual bool HoldsNode(const void* node) const = 0;

protected:
    ~INodeIndex() = default;
};
