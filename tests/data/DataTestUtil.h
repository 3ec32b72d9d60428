// Helpers of the data store tests: fixture trees copied into temporary folders.
#pragma once

#include "CDataCenter.h"
#include "XMLUserInfo.h"
#include "core/PasswordCipher.h"
#include "tests/common/FixtureTree.h"
#include "tests/common/StoreFixture.h"
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

namespace DataTest
{
inline QString Fixture(const QString& relative)
{
    return QStringLiteral(VISTREL_TEST_FIXTURES) + QStringLiteral("/data/") + relative;
}

using FixtureTree::CopyTree;
using FixtureTree::ReadFile;
using FixtureTree::WriteFile;

// The fixture user tree ("users": admin, bob) copied into `root` and the store on it, after the
// user's login and load; null when the copy or the name fails.
inline CDataCenter* StoreOfFixtureUser(const QString& root, const QString& user)
{
    return StoreFixture::Load(Fixture(QStringLiteral("users")), root, user) ? CDataCenter::GetInstance()
                                                                            : nullptr;
}

// A table of cases, each on a fresh store of the fixture user `user` (see StoreOfFixtureUser) in a
// folder of its own, released after the case.
template <class Param> class FixtureStoreTest : public ::testing::TestWithParam<Param>
{
protected:
    explicit FixtureStoreTest(QString user) : m_user(std::move(user)) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        dc = StoreOfFixtureUser(m_dir.path(), m_user);
        ASSERT_NE(dc, nullptr);
        OnStore();
    }
    void TearDown() override { CDataCenter::ReleaseInstance(); }
    // What a case needs on the store before it runs.
    virtual void OnStore() {}

    QTemporaryDir m_dir;
    CDataCenter* dc = nullptr;

private:
    QString m_user;
};

// The demo's device tree with a video group ("Watch", id 3) holding channel 1 of device 10, so that
// every kind of element is there.
inline QByteArray DemoTree()
{
    QByteArray xml = ReadFile(QStringLiteral(VISTREL_SOURCE_DIR "/demo/User/admin/data.xml"));
    xml.replace("<Org ID=\"2\" OrgID=\"0\" OrgName=\"Outdoor\" OrgType=\"0\" />",
                "<Org ID=\"2\" OrgID=\"0\" OrgName=\"Outdoor\" OrgType=\"0\" />\n"
                "        <Org ID=\"3\" OrgID=\"0\" OrgName=\"Watch\" OrgType=\"1\" />");
    xml.replace(
        "<VideoChannelInfo />",
        "<VideoChannelInfo>\n    <Video ID=\"10\" ChannelNo=\"1\" OrgID=\"3\" />\n</VideoChannelInfo>");
    return xml;
}

// Gives the user of the userinfo.xml at path the password, enciphered as the login keeps it.
inline bool SetPassword(const QString& userinfo, const QString& password)
{
    XMLUserInfo user;
    QString text;
    if (user.Load(userinfo.toUtf8().constData()) != 0 || !EncryptPassword(password, text))
        return false;
    qstrncpy(user.m_password, text.toLatin1().constData(), sizeof user.m_password);
    return user.Save(userinfo.toUtf8().constData()) == 0;
}
} // namespace DataTest
