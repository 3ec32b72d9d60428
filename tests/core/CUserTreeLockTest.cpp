// The lock every running instance holds on its user tree: a start holds it alone only when no other
// holder, in this process or another, has it at all.
#include "core/CUserTreeLock.h"
#include "tests/common/BoundedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
constexpr int kChildTimeoutMs = 20000;

class CUserTreeLockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid() && QDir(m_dir.path()).mkpath("User")); }
    QString Root() const { return m_dir.path() + "/User"; }
    // Whether a new holder in a forked copy of this process could hold the tree alone.
    std::string AloneInAnotherProcess() const
    {
        const QString root = Root();
        const auto answer = BoundedChild::Run(
            [root] { return CUserTreeLock(root).TryLockAlone() ? "alone" : "not"; }, kChildTimeoutMs);
        return answer.value_or("no answer");
    }

    QTemporaryDir m_dir;
};

TEST_F(CUserTreeLockTest, AloneOnlyWhileNoOtherHolderHasIt)
{
    CUserTreeLock first(Root());
    CUserTreeLock second(Root());
    ASSERT_TRUE(first.TryLockAlone());
    EXPECT_FALSE(second.TryLockAlone());
    EXPECT_FALSE(second.LockShared(0)) << "a start's clean-up holds the tree alone";
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(AloneInAnotherProcess(), "not");

    // Turned shared without being let go: no other start finds it free in between.
    ASSERT_TRUE(first.LockShared(0));
    EXPECT_FALSE(first.IsAlone());
    EXPECT_TRUE(second.LockShared(0));
    EXPECT_FALSE(second.TryLockAlone());
    EXPECT_TRUE(second.IsHeld()) << "a failed try keeps the shared hold";
    EXPECT_EQ(AloneInAnotherProcess(), "not");

    first.Unlock();
    EXPECT_TRUE(second.TryLockAlone());
    second.Unlock();
    EXPECT_EQ(AloneInAnotherProcess(), "alone");
}

TEST_F(CUserTreeLockTest, AHolderThatEndedLeavesItFree)
{
    const QString root = Root();
    const auto held = BoundedChild::Run(
        [root]
        {
            CUserTreeLock* leaked = new CUserTreeLock(root);
            return leaked->LockShared(0) ? "held" : "not";
        },
        kChildTimeoutMs);
    ASSERT_EQ(held.value_or("no answer"), "held");
    CUserTreeLock next(root);
    EXPECT_TRUE(next.TryLockAlone());
}

TEST_F(CUserTreeLockTest, NothingIsHeldWhereNoPlainLockFileCanBe)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/target";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString linked = m_dir.path() + "/Linked";
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(target, linked + "/" + CUserTreeLock::kFileName));
    const QString folderInPlace = m_dir.path() + "/Folder";
    ASSERT_TRUE(QDir().mkpath(folderInPlace + "/" + CUserTreeLock::kFileName));
    const QString missing = m_dir.path() + "/Missing";

    for (const QString& root : {linked, folderInPlace, missing})
    {
        CUserTreeLock tree(root);
        EXPECT_FALSE(tree.TryLockAlone()) << root.toStdString();
        EXPECT_FALSE(tree.LockShared(0)) << root.toStdString();
        EXPECT_FALSE(tree.IsHeld());
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QFileInfo(target).size(), 0);
}
} // namespace
