#include "ui/mainwindow/LoginDialog.h"

#include "app/CAppContext.h"
#include "app/Startup.h"
#include "core/CInitLanguage.h"
#include "core/KeptAsideFiles.h"
#include "core/PasswordCipher.h"
#include "core/UnreadFiles.h"
#include "core/UserName.h"
#include "data/CDataCenter.h"
#include "data/IniFile.h"
#include "data/SystemSettings.h"
#include "ui/mainwindow/MainWindowStyle.h"
#include "ui/mainwindow/TipsDlg.h"
#include "ui/mainwindow/UiSeams.h"
#include "widgets/CPictureButton.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "vistrel.mainwindow.login")

namespace
{
// What the user-name field lets the operator type; a remembered name must pass the same rule
// before it can name a folder.
const QRegularExpression& UserNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("[a-zA-Z0-9]*"));
    return pattern;
}

// A user file that does not read is kept aside by the store (or, when it refuses its read, left in
// its place), and the user is then as good as unknown: the operator learns which file went and under
// which name, to put it back, or why it cannot be read. False when the store kept nothing aside for
// the user and read it (a password that does not decipher).
bool TellKeptAsideUserFile(const QString& userRoot, const QString& name)
{
    const QString path = userRoot + QLatin1Char('/') + name.toLower() + QStringLiteral("/userinfo.xml");
    // One that is in its place but refuses its read: the operator learns why, to mend it.
    if (const std::optional<UnreadFiles::Entry> unread = UnreadFiles::TakeUntold(path))
    {
        const QString key = QStringLiteral("Tip.A file cannot be read!");
        UiSeams::WarnText(Tr(key).arg(QDir::toNativeSeparators(unread->path), unread->cause), key);
        return true;
    }
    const std::optional<KeptAsideFiles::Entry> entry = KeptAsideFiles::TakeUntold(path);
    if (!entry)
        return false;
    const QString key = QStringLiteral("Tip.The user file was kept aside!");
    UiSeams::WarnText(
        Tr(key).arg(KeptAsideFiles::ShownName(entry->path), KeptAsideFiles::ShownAsideName(entry->aside)),
        key);
    return true;
}

bool AcceptableUserName(const QString& name)
{
    return !name.isEmpty() &&
           UserNamePattern().match(name, 0, QRegularExpression::NormalMatch).capturedLength() ==
               name.size() &&
           IsValidUserName(name);
}

constexpr int kDragZoneHeight = 30; // pixels below the top edge that start a drag
} // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    BuildForm();

    const QString userRoot = UserRootFolder();
    if (!QFileInfo(userRoot).isDir())
    {
        // Nobody can log in this run, but the folder is there for the next one.
        m_OKBtn->setEnabled(false);
        QDir().mkpath(userRoot);
    }

    CAppContext* context = CAppContext::GetInstance();
    if (context->OemType() == CAppContext::OEM_TOLVANE)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setStyleSheet(QStringLiteral("QLabel{color:#FFFFFF;}"));
        const QString style = WithAbsoluteResources(QStringLiteral(
            "CPictureButton{border: 0px;background-image:url(../Resources/buttons/Tolvane_login.png);}"));
        m_OKBtn->setStyleSheet(style);
        m_CancelBtn->setStyleSheet(style);
    }
    else
    {
        m_OKBtn->setStyleSheet(CommonButtonStyle());
        m_CancelBtn->setStyleSheet(CommonButtonStyle());
    }

    const auto ini = IniFile::Open(CDataCenter::GetInstance()->GlobalConfigPath());
    setWindowTitle(ShownTitle(ini->value(QStringLiteral("Basic/Title")).toString()));
    setWindowIcon(QIcon(context->IconPath(QStringLiteral("MainWnd"), QStringLiteral("IPC"))));

    const QString lastUser = ini->value(QStringLiteral("Login/User")).toString();
    // A name edited into the file by hand must not reach the folder paths.
    if (AcceptableUserName(lastUser))
    {
        m_usrCombo->addItem(lastUser);
    }
    else if (!lastUser.isEmpty())
    {
        qCWarning(lcLogin) << "remembered user name refused";
    }
    m_SaveBtn->setChecked(ini->value(QStringLiteral("Login/RemeberPW"), false).toBool());
    m_Autobtn->setChecked(ini->value(QStringLiteral("Login/AutoLogin"), false).toBool());
    if (m_SaveBtn->isChecked())
    {
        QString password;
        if (DecryptPassword(ini->value(QStringLiteral("Login/PW")).toString(), password))
        {
            m_PswEdit->setText(password);
        }
    }

    context->ToolButtonStyle(m_SaveBtn, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("Login_Operate_Chk"));
    context->ToolButtonStyle(m_Autobtn, QStringLiteral("PicSetting.Conf"),
                             QStringLiteral("Login_Operate_Chk"));

    connect(m_OKBtn, &QToolButton::clicked, this, &LoginDialog::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &LoginDialog::onCancelClicked);
    connect(m_SaveBtn, &QToolButton::clicked, this, &LoginDialog::onSaveClicked);
    connect(m_Autobtn, &QToolButton::clicked, this, &LoginDialog::onAutologinClicked);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QRect area = screen->availableGeometry();
        move(qMax(0, (area.width() - width()) / 2), qMax(0, (area.height() - height()) / 2));
    }
    retranslate();
    m_bDragging = false;
    m_lbPort->hide();
    m_portEdit->hide();
    m_usrCombo->setValidator(new QRegularExpressionValidator(UserNamePattern(), m_usrCombo));
    m_OKBtn->setFocus();
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::BuildForm()
{
    setObjectName(QStringLiteral("LoginDialog"));
    setFixedSize(428, 308);
    m_lbTitle = new QLabel(this);
    m_lbTitle->setObjectName(QStringLiteral("m_lbTitle"));
    m_lbTitle->setAlignment(Qt::AlignCenter);
    m_lbTitle->setStyleSheet(
        QStringLiteral("QLabel#m_lbTitle{font-size:20px;font-weight:bold;color:#dfe6ec;}"));
    m_lbUserName = new QLabel(this);
    m_usrCombo = new QComboBox(this);
    m_usrCombo->setObjectName(QStringLiteral("m_usrCombo"));
    m_usrCombo->setEditable(true);
    m_usrCombo->setMinimumHeight(26);
    m_lbPassword = new QLabel(this);
    m_PswEdit = new QLineEdit(this);
    m_PswEdit->setObjectName(QStringLiteral("m_PswEdit"));
    m_PswEdit->setEchoMode(QLineEdit::Password);
    m_PswEdit->setMinimumHeight(26);
    m_lbPort = new QLabel(this);
    m_portEdit = new QLineEdit(this);
    // Checkable before the skin dresses them, so that they get the checked pictures as well.
    m_SaveBtn = new CPictureButton(this);
    m_SaveBtn->setObjectName(QStringLiteral("m_SaveBtn"));
    m_SaveBtn->setCheckable(true);
    m_SaveBtn->setFixedSize(16, 16);
    m_lbSavePW = new QLabel(this);
    m_Autobtn = new CPictureButton(this);
    m_Autobtn->setObjectName(QStringLiteral("m_Autobtn"));
    m_Autobtn->setCheckable(true);
    m_Autobtn->setFixedSize(16, 16);
    m_lbAuto = new QLabel(this);
    m_OKBtn = new CPictureButton(this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_OKBtn->setFixedSize(81, 31);
    m_CancelBtn = new CPictureButton(this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    m_CancelBtn->setFixedSize(81, 31);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->addWidget(m_lbUserName, 0, 0, Qt::AlignRight);
    grid->addWidget(m_usrCombo, 0, 1);
    grid->addWidget(m_lbPassword, 1, 0, Qt::AlignRight);
    grid->addWidget(m_PswEdit, 1, 1);
    grid->addWidget(m_lbPort, 2, 0, Qt::AlignRight);
    grid->addWidget(m_portEdit, 2, 1);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(6);
    checks->addStretch(1);
    checks->addWidget(m_SaveBtn);
    checks->addWidget(m_lbSavePW);
    checks->addSpacing(16);
    checks->addWidget(m_Autobtn);
    checks->addWidget(m_lbAuto);
    checks->addStretch(1);
    grid->addLayout(checks, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_OKBtn);
    buttons->addSpacing(12);
    buttons->addWidget(m_CancelBtn);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 36, 28);
    layout->addWidget(m_lbTitle);
    layout->addSpacing(30);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void LoginDialog::retranslate()
{
    m_lbTitle->setText(CAppContext::GetInstance()->OemType() == CAppContext::OEM_TOLVANE
                           ? QString()
                           : Tr(QStringLiteral("Login.Video Surveillance System")));
    m_lbUserName->setText(Tr(QStringLiteral("Login.Username:")));
    m_lbPassword->setText(Tr(QStringLiteral("Login.Password:")));
    m_lbPort->setText(Tr(QStringLiteral("Port:")));
    m_lbSavePW->setText(Tr(QStringLiteral("Login.Save")));
    m_lbAuto->setText(Tr(QStringLiteral("Login.Auto")));
    m_CancelBtn->setText(Tr(QStringLiteral("Login.Cancel")));
    m_OKBtn->setText(Tr(QStringLiteral("Login.OK")));
}

int LoginDialog::ExecLogin()
{
    if (m_Autobtn->isChecked())
    {
        onOkClicked();
        if (result() == QDialog::Accepted)
        {
            return 1;
        }
        // A failed automatic login must not end the program on every start: the operator gets
        // the box and can log in by hand.
        qCInfo(lcLogin) << "automatic login failed; asking the operator";
    }
    // Nobody is asked while the client ends.
    if (UiSeams::Closing())
    {
        return 0;
    }
    qCInfo(lcLogin) << "waiting for the operator";
    return exec() == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::onOkClicked()
{
    CDataCenter* data = CDataCenter::GetInstance();
    if (!QFileInfo(data->UserRoot()).isDir())
    {
        ShowPromptTip(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    const QString name = m_usrCombo->currentText();
    const QString password = m_PswEdit->text();
    if (!AcceptableUserName(name))
    {
        ShowPromptTip(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    // The password is checked against the user's own file first: a refused login loads nothing.
    const int check = data->CheckLogin(name, password);
    if (check == CDataCenter::LoginBadPassword)
    {
        qCInfo(lcLogin) << "password refused";
        ShowPromptTip(QStringLiteral("Tip.The password error!"));
        return;
    }
    if (check != CDataCenter::LoginOk)
    {
        qCInfo(lcLogin) << "no readable user file for the name, code" << check;
        if (check != CDataCenter::LoginUnreadable || !TellKeptAsideUserFile(data->UserRoot(), name))
        {
            ShowPromptTip(QStringLiteral("Tip.Can't find the user!"));
        }
        return;
    }
    if (!data->SetCurrentUser(name))
    {
        ShowPromptTip(QStringLiteral("Tip.Can't find the user!"));
        return;
    }
    qCInfo(lcLogin) << "password accepted; loading the site";
    if (data->LoadAll() == CDataCenter::LoadLogDatabaseFailed)
    {
        // The login goes on, but the operator learns that no log is kept.
        qCWarning(lcLogin) << "the log database did not open";
        ShowPromptTip(QStringLiteral("System.Database Error"));
    }
    SaveLoginSettings(name, password);
    qCInfo(lcLogin) << "logged in";
    accept();
}

void LoginDialog::SaveLoginSettings(const QString& name, const QString& password) const
{
    auto ini = IniFile::Open(CDataCenter::GetInstance()->GlobalConfigPath());
    ini->setValue(QStringLiteral("Login/User"), name);
    // Switches are stored as the numbers 0 and 1, as the data store writes them.
    ini->setValue(QStringLiteral("Login/RemeberPW"), int(m_SaveBtn->isChecked()));
    ini->setValue(QStringLiteral("Login/AutoLogin"), int(m_Autobtn->isChecked()));
    QString enciphered;
    if (m_SaveBtn->isChecked() && EncryptPassword(password, enciphered))
    {
        ini->setValue(QStringLiteral("Login/PW"), enciphered);
    }
    else
    {
        // Remember switched off (or a password the cipher cannot keep): no copy may stay behind.
        ini->remove(QStringLiteral("Login/PW"));
    }
    if (!IniFile::Finish(*ini, true))
    {
        // Kept in memory and told by the main window once it shows; written when the disk allows.
        qCWarning(lcLogin) << "the login settings were not written";
    }
    // The settings were loaded before the choice was written: the settings page shows, and its
    // save writes, the operator's choice rather than the one the file held.
    CDataCenter::GetInstance()->ApplySettings([this](SystemSettings& settings)
                                              { settings.Basic.AutoLogin = m_Autobtn->isChecked(); });
}

void LoginDialog::onCancelClicked()
{
    reject();
}

void LoginDialog::onSaveClicked(bool checked)
{
    if (!checked)
    {
        m_Autobtn->setChecked(false);
    }
}

void LoginDialog::onAutologinClicked(bool checked)
{
    if (checked)
    {
        m_SaveBtn->setChecked(true);
    }
}

void LoginDialog::keyPressEvent(QKeyEvent* event)
{
    // The log-in button is the default button: Enter in the name or password field logs in.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        if (focusWidget() == m_CancelBtn)
        {
            reject();
            return;
        }
        if (m_OKBtn->isEnabled())
        {
            onOkClicked();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        if (event->position().y() < kDragZoneHeight)
        {
            m_bDragging = true;
        }
        m_dragStartPos = pos();
        m_dragStartGlobal = event->globalPosition().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
    {
        move(m_dragStartPos + (event->globalPosition().toPoint() - m_dragStartGlobal));
    }
    QDialog::mouseMoveEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        m_bDragging = false;
    }
    QDialog::mouseReleaseEvent(event);
}

void LoginDialog::paintEvent(QPaintEvent* event)
{
    if (CAppContext::GetInstance()->OemType() == CAppContext::OEM_TOLVANE)
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, QPixmap(ResourcesFolder() + QStringLiteral("/loginDlg_back.png")));
    }
    QDialog::paintEvent(event);
}
