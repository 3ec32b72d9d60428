// The first window of the client: the operator picks or types a user name and a password; the
// password is checked against the user's own userinfo.xml before anything of the user is loaded,
// then the user's data is loaded and the login choices are remembered in the global Config.ini.
// With automatic login set the check runs at once without showing the box; when it fails the box
// is shown after all.
#pragma once

#include <QDialog>
#include <QPoint>

class CPictureButton;
class QComboBox;
class QLabel;
class QLineEdit;

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);
    ~LoginDialog() override;

    // 1 when the operator is logged in, 0 when he gave up.
    int ExecLogin();

    QLabel* m_lbTitle = nullptr;
    QLabel* m_lbUserName = nullptr;
    QComboBox* m_usrCombo = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_PswEdit = nullptr;
    QLabel* m_lbPort = nullptr;
    QLineEdit* m_portEdit = nullptr;
    CPictureButton* m_SaveBtn = nullptr;
    QLabel* m_lbSavePW = nullptr;
    CPictureButton* m_Autobtn = nullptr;
    QLabel* m_lbAuto = nullptr;
    CPictureButton* m_OKBtn = nullptr;
    CPictureButton* m_CancelBtn = nullptr;

public slots:
    void onOkClicked();
    void onCancelClicked();
    void onSaveClicked(bool checked);
    void onAutologinClicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildForm();
    void retranslate();
    void SaveLoginSettings(const QString& name, const QString& password) const;

    bool m_bDragging = false;
    QPoint m_dragStartPos;
    QPoint m_dragStartGlobal;
};
