// The message boxes, the lock and change-password boxes and the video-group box.
#include "MainWindowTestUtil.h"

#include "core/TextField.h"
#include "data/UnwrittenFiles.h"
#include "data/XMLUserInfo.h"
#include "ui/mainwindow/CMessageDialog.h"
#include "ui/mainwindow/CVideoGroupAddDialog.h"
#include "ui/mainwindow/ChangePW.h"
#include "ui/mainwindow/LockDlg.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/mainwindow/VersionDlg.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void tipsResult_data();
    void tipsResult();
    void tipsEscapeDoesNothing();
    void tipsReturnAcceptsAtOnce();
    void tipsIconAndTitle_data();
    void tipsIconAndTitle();
    void tipsTextIsReadWhole_data();
    void tipsTextIsReadWhole();
    void versionBox();
    void versionBoxLinesUpTheVersions();
    void messageBox();
    void lockAcceptsOnlyOwnPassword_data();
    void lockAcceptsOnlyOwnPassword();
    void lockCannotBeLeftOtherwise();
    void changePassword();
    void changePasswordLimits();
    void changePasswordWriteFailureKeepsOld();
    void videoGroupNames();
    void buttonPicturesFitTheButtons_data();
    void buttonPicturesFitTheButtons();
    void textNotShownWhileClosingIsLoggedOnOneLine();
};

void DialogsTest::tipsResult_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::newRow("ok") << "ok" << 1;
    QTest::newRow("cancel") << "cancel" << 0;
    QTest::newRow("close button") << "close" << 0;
    QTest::newRow("return on cancel") << "return-cancel" << 0;
}

void DialogsTest::tipsResult()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    TipsDlg tip(nullptr);
    QTimer::singleShot(0, &tip,
                       [&]
                       {
                           if (action == "ok")
                               tip.m_OKBtn->click();
                           else if (action == "cancel")
                               tip.m_CancelBtn->click();
                           else if (action == "close")
                               tip.slot_Closewindow();
                           else
                           {
                               tip.activateWindow();
                               tip.m_CancelBtn->setFocus();
                               QTest::keyClick(tip.m_CancelBtn, Qt::Key_Return);
                               if (tip.isVisible())
                                   tip.done(QDialog::Accepted); // the key did nothing: fail, do not hang
                           }
                       });
    QCOMPARE(tip.ShowMessage(QStringLiteral("question"), QStringLiteral("Prompt"), false, 0), expected);
}

void DialogsTest::tipsEscapeDoesNothing()
{
    TipsDlg tip(nullptr);
    QTimer::singleShot(0, &tip,
                       [&]
                       {
                           QTest::keyClick(&tip, Qt::Key_Escape);
                           const bool stayed = tip.isVisible();
                           if (stayed)
                               tip.m_OKBtn->click();
                       });
    QCOMPARE(tip.ShowMessage(QStringLiteral("x"), QString(), false, 0), 1);
}

void DialogsTest::tipsReturnAcceptsAtOnce()
{
    TipsDlg tip(nullptr);
    QTimer::singleShot(0, &tip,
                       [&]
                       {
                           tip.activateWindow();
                           QTest::keyClick(tip.focusWidget() ? tip.focusWidget() : &tip, Qt::Key_Return);
                           if (tip.isVisible())
                               tip.done(QDialog::Rejected); // the key did nothing: fail, do not hang
                       });
    QCOMPARE(tip.ShowMessage(QStringLiteral("x"), QString(), true, 0), 1);
}

void DialogsTest::tipsIconAndTitle_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("hideCancel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expectedTitle");
    QTest::newRow("warning, OK only, title kept") << 0 << true << ""
                                                  << "before";
    QTest::newRow("icon 2 with a title") << 2 << false << "Prompt"
                                         << "Prompt";
    QTest::newRow("icon 5: none") << 5 << false << ""
                                  << "before";
    QTest::newRow("information, OK only") << 3 << true << ""
                                          << "before";
}

void DialogsTest::tipsIconAndTitle()
{
    QFETCH(int, icon);
    QFETCH(bool, hideCancel);
    QFETCH(QString, title);
    QFETCH(QString, expectedTitle);
    TipsDlg tip(nullptr);
    tip.setTitle(QStringLiteral("before"));
    tip.Prepare(QStringLiteral("text"), title, hideCancel, icon);
    QCOMPARE(tip.title(), expectedTitle);
    QCOMPARE(tip.m_CancelBtn->isHidden(), hideCancel);
    QCOMPARE(tip.m_Tips->text(), QStringLiteral("text"));
    QVERIFY(tip.m_Tips->wordWrap());
    const QString path =
        CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("Warning_tip"));
    // With the warning picture present in the skin the label shows it, for icons 0-2 only;
    // icon 3 shows the information picture.
    const QString info =
        CAppContext::GetInstance()->IconPath(QStringLiteral("MainWnd"), QStringLiteral("Info_tip"));
    const QString shown = icon == 3 ? info : path;
    const bool expectPicture = ((icon >= 0 && icon <= 2) || icon == 3) && !QPixmap(shown).isNull();
    QCOMPARE(!tip.m_lbPic->pixmap().isNull(), expectPicture);
    if (expectPicture)
    {
        QCOMPARE(tip.m_lbPic->pixmap().toImage(), QPixmap(shown).toImage());
    }
    // Button pictures come from the resources folder, whatever it is.
    QVERIFY(tip.m_OKBtn->styleSheet().contains(QStringLiteral("/buttons/sys_bdbtn_normal.png")));
    QVERIFY(!tip.m_OKBtn->styleSheet().contains(QStringLiteral("../Resources")));
}

void DialogsTest::tipsTextIsReadWhole_data()
{
    QTest::addColumn<int>("entries");  // lines of entries left out after the message
    QTest::addColumn<bool>("scrolls"); // more than the bounded box shows at once
    QTest::newRow("a short text") << 0 << false;
    QTest::newRow("eight entries") << 8 << false;
    QTest::newRow("ten entries and a count") << 11 << false;
    QTest::newRow("two hundred entries") << 200 << true;
    QTest::newRow("a thousand entries") << 1000 << true;
}

// A text longer than the box's place for it, as the entries left out of a file at login: the box
// grows with it up to a bound within the screen, and scrolls past it; every line can be brought
// into view, and the buttons stay below the text.
void DialogsTest::tipsTextIsReadWhole()
{
    QFETCH(int, entries);
    QFETCH(bool, scrolls);
    QString text = QStringLiteral("Some entries of the file admin/data.xml hold a number outside what it may "
                                  "be. They are left out of use and kept in the file as they are:");
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral("\nCamera %1 (ID %2): bIp=\"9\" Port=\"70000\" TotalChannel=\"-1\"")
                    .arg(i)
                    .arg(i + 2);
    TipsDlg tip(nullptr);
    tip.Prepare(text, QStringLiteral("Prompt"), true, 0);
    tip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    QCOMPARE(tip.m_Tips->text(), text);

    // The label is as tall as its text at its width: no line is cut off.
    QVERIFY2(tip.m_Tips->height() >= tip.m_Tips->heightForWidth(tip.m_Tips->width()),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(tip.m_Tips->height())
                            .arg(tip.m_Tips->heightForWidth(tip.m_Tips->width()))));
    // What the label shows at once, and what scrolling reaches: all of it.
    auto* area = qobject_cast<QScrollArea*>(tip.m_Tips->parentWidget()->parentWidget());
    const int shown = area ? area->viewport()->height() : tip.m_Tips->height();
    const int reach = area ? area->verticalScrollBar()->maximum() : 0;
    QCOMPARE(shown + reach, tip.m_Tips->height());
    QCOMPARE(reach > 0, scrolls);
    if (area)
    {
        // The last line comes into view.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QPoint end = tip.m_Tips->mapTo(area->viewport(), QPoint(0, tip.m_Tips->height() - 1));
        QVERIFY(area->viewport()->rect().contains(end));
    }

    // The box keeps the form's size for a short text and stays within the screen for any.
    const QRect screen = tip.screen()->availableGeometry();
    QVERIFY(tip.frameGeometry().height() <= screen.height());
    TipsDlg plain(nullptr);
    plain.Prepare(QStringLiteral("x"), QStringLiteral("Prompt"), true, 0);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    if (entries == 0)
        QCOMPARE(tip.size(), plain.size());
    QCOMPARE(tip.width(), plain.width());
    // The buttons sit below the text, inside the box.
    const QRect place =
        QRect(tip.m_Tips->parentWidget()->mapTo(&tip, QPoint(0, 0)), tip.m_Tips->parentWidget()->size());
    const QRect ok = QRect(tip.m_OKBtn->mapTo(&tip, QPoint(0, 0)), tip.m_OKBtn->size());
    QVERIFY(ok.top() >= place.bottom());
    QVERIFY(tip.rect().contains(ok));
}

void DialogsTest::versionBox()
{
    VersionDlg box(nullptr);
    QTimer::singleShot(0, &box, [&] { box.m_OKBtn->click(); });
    QCOMPARE(box.ShowVersion(QStringLiteral("Vistrel\t1.0.0.1\r\n")), 1);
    QCOMPARE(box.m_versionInfo->text(), QStringLiteral("Vistrel\t1.0.0.1\r\n"));
    QTimer::singleShot(0, &box, [&] { box.slot_Closewindow(); });
    QCOMPARE(box.ShowVersion(QStringLiteral("again")), 0);
}

// Each line of the version box is a name, a tab and a version. However long the name, the
// versions stand in one column: with one and the same version on every line, their right ends
// are at one x.
void DialogsTest::versionBoxLinesUpTheVersions()
{
    VersionDlg box(nullptr);
    box.m_versionInfo->setText(QStringLiteral("Vistrel\t1.0.0.1\r\nDruvet\t1.0.0.1\r\nConfigure\t1.0.0.1\r\n"
                                              "\r\n\t1.0.0.1"));
    const QImage image = box.m_versionInfo->grab().toImage();
    const QRgb paper = image.pixel(image.width() - 1, 0);
    QList<int> rightEnds; // of the ink of each line of text, top to bottom
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y)
    {
        int right = -1;
        for (int x = 0; x < image.width(); ++x)
        {
            if (image.pixel(x, y) != paper)
                right = x;
        }
        if (right >= 0 && !inLine)
            rightEnds << right;
        else if (right >= 0)
            rightEnds.last() = std::max(rightEnds.last(), right);
        inLine = right >= 0;
    }
    QCOMPARE(rightEnds.size(), 4);
    for (int end : rightEnds)
        QCOMPARE(end, rightEnds.first());
}

void DialogsTest::messageBox()
{
    CMessageDialog box(nullptr);
    box.SetText(QStringLiteral("waiting"));
    QCOMPARE(box.m_labelText->text(), QStringLiteral("waiting"));
    QTimer::singleShot(0, &box, [&] { box.done(0); });
    QCOMPARE(box.exec(), 0);
}

void DialogsTest::lockAcceptsOnlyOwnPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocks");
    QTest::newRow("own password") << "Secret1" << true;
    QTest::newRow("other letter case") << "secret1" << false;
    QTest::newRow("another user's password") << "bobpass" << false;
    QTest::newRow("empty") << "" << false;
}

void DialogsTest::lockAcceptsOnlyOwnPassword()
{
    QFETCH(QString, typed);
    QFETCH(bool, unlocks);
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("Secret1"));
    installation.AddUser(QStringLiteral("bob"), QStringLiteral("bobpass"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("Secret1")));
    LockDlg lock(nullptr);
    lock.show();
    lock.Edit_Input->setText(typed);
    ModalAnswerer answerer;
    lock.m_OKBtn->click();
    QCOMPARE(lock.result() == QDialog::Accepted, unlocks);
    QCOMPARE(answerer.Texts().size(), unlocks ? 0 : 1);
}

void DialogsTest::lockCannotBeLeftOtherwise()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    LockDlg lock(nullptr);
    QTimer::singleShot(0, &lock,
                       [&]
                       {
                           QTest::keyClick(&lock, Qt::Key_Escape);
                           lock.m_CancelBtn->click();
                           lock.close();
                           QVERIFY(lock.isVisible());
                           QTest::keyClicks(lock.Edit_Input, QStringLiteral("pw"));
                           QTest::keyClick(lock.Edit_Input, Qt::Key_Return);
                       });
    QCOMPARE(lock.exec(), int(QDialog::Accepted));
    QVERIFY(lock.Edit_Input->maxLength() == 30);
}

void DialogsTest::changePassword()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("old"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("old")));
    ModalAnswerer answerer;
    ChangePW change(nullptr);
    change.show();
    QCOMPARE(change.title(), Tr(QStringLiteral("ChangePassWord"))); // named as the menu entry
    // Wrong old password, then two different new ones: refused, nothing changes.
    change.m_originPW->setText(QStringLiteral("OLD"));
    change.m_newPW->setText(QStringLiteral("new"));
    change.m_newPW2->setText(QStringLiteral("new"));
    change.m_OKBtn->click();
    change.m_originPW->setText(QStringLiteral("old"));
    change.m_newPW2->setText(QStringLiteral("neW"));
    change.m_OKBtn->click();
    QCOMPARE(answerer.Texts().size(), 2);
    QVERIFY(change.result() != QDialog::Accepted);
    QCOMPARE(CDataCenter::GetInstance()->CheckLogin(QStringLiteral("admin"), QStringLiteral("old")),
             int(CDataCenter::LoginOk));
    // An empty new password typed twice is accepted and stored, in the file as in memory.
    change.m_newPW->clear();
    change.m_newPW2->clear();
    change.m_OKBtn->click();
    QCOMPARE(change.result(), int(QDialog::Accepted));
    QCOMPARE(CDataCenter::GetInstance()->CheckLogin(QStringLiteral("admin"), QString()),
             int(CDataCenter::LoginOk));
    // The lock box now takes only the new password.
    LockDlg lock(nullptr);
    lock.show();
    lock.Edit_Input->setText(QStringLiteral("old"));
    lock.m_OKBtn->click();
    QVERIFY(lock.result() != QDialog::Accepted);
    lock.Edit_Input->clear();
    lock.m_OKBtn->click();
    QCOMPARE(lock.result(), int(QDialog::Accepted));
}

void DialogsTest::changePasswordLimits()
{
    ChangePW change(nullptr);
    QCOMPARE(change.m_originPW->maxLength(), 32);
    // Both new fields take the same number of characters, so every password that can be typed
    // once can be confirmed.
    QCOMPARE(change.m_newPW->maxLength(), change.m_newPW2->maxLength());
    const QString longest(change.m_newPW->maxLength(), QLatin1Char('x'));
    QVERIFY(PasswordFitsCipher(longest));
    QTest::keyClicks(change.m_newPW, longest + QStringLiteral("yy"));
    QTest::keyClicks(change.m_newPW2, longest + QStringLiteral("yy"));
    QCOMPARE(change.m_newPW->text(), change.m_newPW2->text());
}

void DialogsTest::changePasswordWriteFailureKeepsOld()
{
    TestInstallation installation;
    installation.AddUser(QStringLiteral("admin"), QStringLiteral("old"));
    QVERIFY(TestInstallation::LogIn(QStringLiteral("admin"), QStringLiteral("old")));
    // The user file cannot be replaced: its place is taken by a folder.
    const QString file = CDataCenter::GetInstance()->UserFolder() + QStringLiteral("/userinfo.xml");
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file + QStringLiteral("/blocked")));
    ModalAnswerer answerer;
    ChangePW change(nullptr);
    change.show();
    change.m_originPW->setText(QStringLiteral("old"));
    change.m_newPW->setText(QStringLiteral("new"));
    change.m_newPW2->setText(QStringLiteral("new"));
    change.m_OKBtn->click();
    QVERIFY(change.result() != QDialog::Accepted);
    QCOMPARE(answerer.Texts().size(), 1); // reported
    // Memory keeps the old password too: the lock still opens with it.
    LockDlg lock(nullptr);
    lock.show();
    lock.Edit_Input->setText(QStringLiteral("old"));
    lock.m_OKBtn->click();
    QCOMPARE(lock.result(), int(QDialog::Accepted));
    // Nor does a later write bring the new one: nothing of the refused save is kept to be written.
    QVERIFY(!UnwrittenFiles::Any());
    QVERIFY(QDir(file).removeRecursively());
    QVERIFY(UnwrittenFiles::WriteAgain());
    QVERIFY(!QFile::exists(file));
}

void DialogsTest::videoGroupNames()
{
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    {
        // No video group: empty box; a typed name comes back.
        CVideoGroupAddDialog dialog(nullptr);
        QCOMPARE(dialog.m_cmb->count(), 0);
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               dialog.m_cmb->setEditText(QStringLiteral("Lobby"));
                               dialog.m_btnOK->click();
                           });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(dialog.m_strGroupName, QStringLiteral("Lobby"));
    }
    CDataCenter* data = CDataCenter::GetInstance();
    GroupInfo video;
    CopyTextField(video.Name, QStringLiteral("Doors"));
    video.Type = 1;
    GroupInfo area;
    CopyTextField(area.Name, QStringLiteral("Area"));
    area.Type = 0;
    QVERIFY(data->AddGroup(video) > 0);
    QVERIFY(data->AddGroup(area) > 0);
    CVideoGroupAddDialog dialog(nullptr);
    QCOMPARE(dialog.m_cmb->count(), 1); // only groups of type 1
    QCOMPARE(dialog.m_cmb->itemText(0), QStringLiteral("Doors"));
    QCOMPARE(dialog.m_cmb->currentText(), QStringLiteral("Doors"));
    // An empty text is handed back as it is (the caller refuses it).
    QTimer::singleShot(0, &dialog,
                       [&]
                       {
                           dialog.m_cmb->setEditText(QString());
                           dialog.m_btnOK->click();
                       });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(dialog.m_strGroupName.isEmpty());
    QTimer::singleShot(0, &dialog, [&] { dialog.m_btnCancel->click(); });
    QCOMPARE(dialog.exec(), 0);
}

void DialogsTest::buttonPicturesFitTheButtons_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("buttons");
    QTest::newRow("login") << "login" << 2;
    QTest::newRow("lock") << "lock" << 2;
    QTest::newRow("change password") << "change password" << 2;
    QTest::newRow("message box") << "message box" << 2;
    QTest::newRow("message box, OK only") << "message box, OK only" << 1;
    QTest::newRow("version box") << "version box" << 1;
}

// A style sheet repeats its background picture over the button: a picture of another size is
// cut at one edge and shows its first rows or columns again at the other.
void DialogsTest::buttonPicturesFitTheButtons()
{
    QFETCH(QString, dialog);
    QFETCH(int, buttons);
    TestInstallation installation;
    QVERIFY(installation.LogInAdmin());
    std::unique_ptr<QDialog> box;
    if (dialog == "login")
        box = std::make_unique<LoginDialog>(nullptr);
    else if (dialog == "lock")
        box = std::make_unique<LockDlg>(nullptr);
    else if (dialog == "change password")
        box = std::make_unique<ChangePW>(nullptr);
    else if (dialog == "version box")
        box = std::make_unique<VersionDlg>(nullptr);
    else
    {
        auto tip = std::make_unique<TipsDlg>(nullptr);
        tip->Prepare(QStringLiteral("text"), QStringLiteral("Prompt"),
                     dialog.endsWith(QLatin1String("OK only")), 0);
        box = std::move(tip);
    }
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));

    // The boxes name the pictures in the program's resources folder, which a test program has
    // not got; the build puts them into the runnable tree.
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int checked = 0;
    for (QToolButton* button : box->findChildren<QToolButton*>())
    {
        if (!button->isVisible() || !button->styleSheet().contains(QStringLiteral("background-image")))
            continue;
        ++checked;
        for (const QRegularExpressionMatch& match : url.globalMatch(button->styleSheet()))
        {
            const QString named = match.captured(1);
            const qsizetype at = named.lastIndexOf(QStringLiteral("/buttons/"));
            QVERIFY2(at >= 0, qPrintable(named));
            const QString picture = QStringLiteral(VISTREL_RUN_DIR "/Resources") + named.mid(at);
            const QSize size = QImageReader(picture).size();
            QVERIFY2(size.isValid(), qPrintable(picture));
            QVERIFY2(size == button->size(),
                     qPrintable(QStringLiteral("%1: %2 x %3 picture %4 on a %5 x %6 button")
                                    .arg(button->objectName())
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(named.mid(at + 1))
                                    .arg(button->width())
                                    .arg(button->height())));
        }
    }
    QCOMPARE(checked, buttons);
}

// A box's text may carry a stored name: the line that logs it in place of the box is one line.
void DialogsTest::textNotShownWhileClosingIsLoggedOnOneLine()
{
    static QStringList logged;
    static QtMessageHandler previous = nullptr;
    logged.clear();
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message)
        {
            if (qstrcmp(context.category, "vistrel.app") == 0)
                logged << message;
            else
                previous(type, context, message);
        });
    const auto restore = qScopeGuard(
        []
        {
            qInstallMessageHandler(previous);
            UiSeams::EndClose();
        });
    QStringList told;
    UiSeams::BeginClose([&told](const QString& text) { told << text; });
    UiSeams::AskText(QStringLiteral("Gate\nFORGED: all fine \u202E(ID 98)"), QString(), true);
    QCOMPARE(told.size(), 1);
    const QStringList lines = logged.filter(QStringLiteral("not shown, the client is closing:"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("not shown, the client is closing: Gate&#x0A;FORGED: all fine "
                                           "&#x202E;(ID 98)"));
}

QTEST_MAIN(DialogsTest)
#include "tst_Dialogs.moc"
