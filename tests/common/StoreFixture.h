// Starts the data store from a fixture: a users folder copied into a temporary folder becomes the
// store's root and a user logs in with everything loaded. The widget and end-to-end test environments
// that start from a fixture store use this one sequence.
#pragma once

#include "data/CDataCenter.h"
#include "tests/common/FixtureTree.h"

#include <QString>

namespace StoreFixture
{
// Makes `root` the store's users folder and logs `user` in, everything loaded.
inline bool LogIn(const QString& root, const QString& user = QStringLiteral("admin"))
{
    CDataCenter* data = CDataCenter::GetInstance();
    data->SetUserRoot(root);
    if (!data->SetCurrentUser(user))
    {
        return false;
    }
    data->LoadAll();
    return true;
}

// Copies the fixture's users folder `fixtureUsers` to `root`, then logs `user` in.
inline bool Load(const QString& fixtureUsers, const QString& root,
                 const QString& user = QStringLiteral("admin"))
{
    return FixtureTree::CopyTree(fixtureUsers, root) && LogIn(root, user);
}
} // namespace StoreFixture
