// The device editor of the OEM variant 2 ("OEM_Tolvane" in UIStyle/OEMType of the Config.ini
// beside this program's folder): every port reset gives "3333", while model key 5 keeps its own
// "34567".
#include "DevManageTestEnv.h"

#include "ui/devmanage/DeviceInfoPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace DevManageTest;

// Runs one editor through a chain of model and login type choices and compares the port text after
// each, so every expected value depends on the steps before it.
class tst_DeviceInfoPageOem2 : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static void Pick(DeviceInfoPage& editor, int fac)
    {
        // setCurrentIndex() alone does not emit activated(), which Qt keeps for a user's choice,
        // so Pick emits it by hand.
        const int index = editor.m_cmbDevModel->findData(fac);
        editor.m_cmbDevModel->setCurrentIndex(index);
        emit editor.m_cmbDevModel->activated(index);
    }

private slots:
    void portResetsGiveTheVariantsPort()
    {
        QCOMPARE(CAppContext::GetInstance()->OemType(), int(CAppContext::OEM_TOLVANE));
        QVERIFY(LoadStore(m_dir));
        QuietMain main;
        DeviceInfoPage editor;
        editor.SetDeviceInfo(0, nullptr, false);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("3333"));
        // Moving the port to 37777 first proves that key 2 then writes 3333, not that the opening
        // value was left over.
        Pick(editor, 3);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("37777"));
        Pick(editor, 2);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("3333"));
        Pick(editor, 5);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("34567"));
        // The port still holds 34567 here, so 3333 afterwards can only come from switching the
        // login type away and back.
        editor.m_cmbLoginType->setCurrentIndex(editor.m_cmbLoginType->findData(5));
        editor.m_cmbLoginType->setCurrentIndex(0);
        QCOMPARE(editor.m_devPort->text(), QStringLiteral("3333"));
    }
};

QTEST_MAIN(tst_DeviceInfoPageOem2)
#include "tst_DeviceInfoPageOem2.moc"
