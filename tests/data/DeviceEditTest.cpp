// An operator's edit of a stored device takes the fields the editor gives and nothing else: what a
// login or a DDNS server answered after the editor read the device stays as the store holds it, in
// the record and in the file.
#include "CDataCenter.h"
#include "DataTestUtil.h"
#include "XMLDeviceInfo.h"
#include "tests/common/DeviceLogin.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace DataTest;

namespace
{
// The fields the device editor gives when it edits a stored device: the model, and name, user and
// password once the operator changed them.
constexpr quint32 kEditorFields = EditDevName | EditUserName | EditPassWord | EditDevFac;
constexpr quint32 kEditorModelOnly = EditDevFac;

// What lands between the editor's read of the device and the store's lock for its save, and what
// the device then holds of it.
struct AnswerCase
{
    const char* name;
    qint32 id;
    quint32 edit; // the fields the edit gives
    std::function<void(CDataCenter*, qint32)> answer;
    std::function<void(const DEVICE_INFO&)> expect;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

void AnswerLogin(CDataCenter* dc, qint32 id)
{
    ASSERT_TRUE(DeviceLogin::Land(dc, id));
}

void ExpectLoginAnswer(const DEVICE_INFO& d)
{
    EXPECT_EQ(d.TotalChannel, 8);
    EXPECT_EQ(d.AlarmChannel, 3);
    EXPECT_EQ(d.AlarmOutChannel, 2);
    EXPECT_EQ(d.AudioChannel, 1);
    EXPECT_EQ(d.DigitChannel, 2);
    EXPECT_EQ(d.TalkChannel, 1);
    EXPECT_EQ(d.DevType, 4);
    EXPECT_EQ(d.P2PConfigFlag, 1);
    EXPECT_EQ(d.LimitFlag, 7);
    EXPECT_EQ(d.LoginHandle, DeviceLogin::kLoginSession);
    EXPECT_EQ(d.ConfigHandle, DeviceLogin::kConfigSession);
}

// Every field an edit may give takes the kind too; the rest of the answer stays.
void ExpectLoginAnswerButTheKind(const DEVICE_INFO& d)
{
    DEVICE_INFO answered(d);
    answered.DevType = 4;
    ExpectLoginAnswer(answered);
    EXPECT_EQ(d.DevType, 2);
}

void AnswerDdns(CDataCenter* dc, qint32 id)
{
    ASSERT_TRUE(dc->TakeDeviceDdnsAnswer(id, "10.20.30.40", 9100));
}

void ExpectDdnsAnswer(const DEVICE_INFO& d)
{
    EXPECT_STREQ(d.Adress, "10.20.30.40");
    EXPECT_EQ(d.Port, 9100);
}

class AnswerBeforeTheEditIsTaken : public FixtureStoreTest<AnswerCase>
{
protected:
    AnswerBeforeTheEditIsTaken() : FixtureStoreTest(QStringLiteral("admin")) {}
};
} // namespace

TEST_P(AnswerBeforeTheEditIsTaken, StaysWithTheEdit)
{
    const AnswerCase& c = GetParam();
    // Texts with blanks the editor trims, stored as they are.
    ASSERT_TRUE(dc->ChangeDevice(c.id,
                                 [](DEVICE_INFO& d)
                                 {
                                     qstrncpy(d.DevName, "Gate  east", sizeof d.DevName);
                                     qstrncpy(d.UserName, " admin", sizeof d.UserName);
                                     qstrncpy(d.PassWord, "pass  word", sizeof d.PassWord);
                                 }));
    // The editor's copy, taken before the answer.
    DEVICE_INFO* stored = dc->GetDevice(c.id);
    ASSERT_NE(stored, nullptr);
    DEVICE_INFO edited(*stored);
    stored->Release();
    qstrncpy(edited.DevName, "Edited", sizeof edited.DevName);
    qstrncpy(edited.UserName, "operator", sizeof edited.UserName);
    qstrncpy(edited.PassWord, "pass word", sizeof edited.PassWord);
    const bool texts = (c.edit & EditDevName) != 0;

    c.answer(dc, c.id);
    ASSERT_EQ(dc->CheckDeviceUnique(c.id, &edited, nullptr, c.edit), 0);

    DEVICE_INFO held;
    DEVICE_INFO* now = dc->GetDevice(c.id);
    ASSERT_NE(now, nullptr);
    held.CopyFrom(*now);
    now->Release();
    EXPECT_STREQ(held.DevName, texts ? "Edited" : "Gate  east");
    EXPECT_STREQ(held.UserName, texts ? "operator" : " admin");
    EXPECT_STREQ(held.PassWord, texts ? "pass word" : "pass  word");
    c.expect(held);
    // The file holds what the record holds.
    DEVICE_INFO filed;
    ASSERT_TRUE(dc->UserDeviceFile()->ReadDevice(c.id, filed));
    EXPECT_STREQ(filed.DevName, held.DevName);
    EXPECT_STREQ(filed.UserName, held.UserName);
    EXPECT_STREQ(filed.PassWord, held.PassWord);
    EXPECT_STREQ(filed.Adress, held.Adress);
    EXPECT_EQ(filed.Port, held.Port);
    EXPECT_EQ(filed.TotalChannel, held.TotalChannel);
    EXPECT_EQ(filed.DevType, held.DevType);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, AnswerBeforeTheEditIsTaken,
    ::testing::Values(
        AnswerCase{"LoginAnswerUnderTheEditorsFields", 5, kEditorFields, AnswerLogin, ExpectLoginAnswer},
        AnswerCase{"LoginAnswerUnderEveryFieldAnEditGives", 5, kEditAllFields, AnswerLogin,
                   ExpectLoginAnswerButTheKind},
        AnswerCase{"DdnsAnswerOfASerialDevice", 6, kEditorFields, AnswerDdns, ExpectDdnsAnswer},
        AnswerCase{"LoginAnswerUnderAModelChangeOnly", 5, kEditorModelOnly, AnswerLogin, ExpectLoginAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit that gives a plugin family outside its domain does not take it (the store keeps the
// family it has), and the device keeps the sessions of that plugin.
TEST(DeviceEdit, AFamilyNotTakenKeepsTheSessions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDataCenter* dc = StoreOfFixtureUser(dir.path(), QStringLiteral("admin"));
    ASSERT_NE(dc, nullptr);
    DEVICE_INFO* stored = dc->GetDevice(5);
    ASSERT_NE(stored, nullptr);
    DeviceLogin::GiveSessions(dc, stored);
    DEVICE_INFO edited(*stored);
    edited.DevFac = kPluginFamilies + 2;
    DEVICE_INFO replaced;
    DEVICE_INFO after;
    EXPECT_EQ(dc->CheckDeviceUnique(5, &edited, &replaced, EditDevFac, &after), 0);
    EXPECT_EQ(stored->DevFac, 1);
    EXPECT_EQ(stored->LoginHandle, DeviceLogin::kLoginSession);
    EXPECT_EQ(stored->ConfigHandle, DeviceLogin::kConfigSession);
    EXPECT_EQ(after.DevFac, 1);
    EXPECT_EQ(CDataCenter::CompareDevices(after, replaced), 0);
    stored->Release();
    CDataCenter::ReleaseInstance();
}
