#include "ui/mainwindow/UiSeams.h"

#include "core/CInitLanguage.h"
#include "core/WallClock.h"
#include "ui/mainwindow/TipsDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>

namespace
{
// Hooks are set by tests on the GUI thread before the code under test runs.
struct Hooks
{
    UiSeams::AskHook ask;
    UiSeams::ExecHook exec;
    UiSeams::MenuHook menu;
    UiSeams::ChooserHook chooser;
    UiSeams::OpenHook open;
    UiSeams::SoundHook sound;
};

Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

// The one sound effect of the program, made on first use on the GUI thread. The application
// owns it, and the main window's shut-down releases it: destroyed at the process's exit, after
// the application and the audio back end are gone, it freed into their remains.
QPointer<QSoundEffect>& Effect()
{
    static QPointer<QSoundEffect> effect;
    return effect;
}

void AssertGuiThread()
{
    Q_ASSERT(!qApp || QThread::currentThread() == qApp->thread());
}
} // namespace

namespace UiSeams
{
int Ask(const QString& textKey, const QString& titleKey, bool hideCancel)
{
    return AskText(textKey.isEmpty() ? QString() : Tr(textKey), titleKey, hideCancel, textKey);
}

int AskText(const QString& text, const QString& titleKey, bool hideCancel, const QString& textKey)
{
    AssertGuiThread();
    if (TheHooks().ask)
    {
        return TheHooks().ask(Question{textKey, titleKey, text, hideCancel});
    }
    TipsDlg box;
    return box.ShowMessage(text, titleKey.isEmpty() ? QString() : Tr(titleKey), hideCancel, 0);
}

void Warn(const QString& textKey)
{
    Ask(textKey, QStringLiteral("System.Prompt"), true);
}

void WarnText(const QString& text, const QString& textKey)
{
    AskText(text, QStringLiteral("System.Prompt"), true, textKey);
}

void Inform(const QString& textKey)
{
    AssertGuiThread();
    const QString text = Tr(textKey);
    const QString titleKey = QStringLiteral("System.Prompt");
    if (TheHooks().ask)
    {
        Question question{textKey, titleKey, text, true};
        question.information = true;
        TheHooks().ask(question);
        return;
    }
    TipsDlg box;
    box.ShowMessage(text, Tr(titleKey), true, TipsDlg::IconInformation);
}

int Exec(QDialog* dialog)
{
    AssertGuiThread();
    if (!dialog)
    {
        return 0;
    }
    if (TheHooks().exec)
    {
        return TheHooks().exec(dialog);
    }
    return dialog->exec();
}

QAction* ExecMenu(QMenu* menu, const QPoint& globalPos)
{
    AssertGuiThread();
    if (!menu)
    {
        return nullptr;
    }
    if (TheHooks().menu)
    {
        return TheHooks().menu(menu);
    }
    return menu->exec(globalPos);
}

QString ChooseOpenFile(QWidget* parent, const QString& titleKey, const QString& dir, const QString& filter)
{
    AssertGuiThread();
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::OpenFile, titleKey, dir, filter);
    }
    return QFileDialog::getOpenFileName(parent, Tr(titleKey), dir, filter);
}

QString ChooseSaveFile(QWidget* parent, const QString& titleKey, const QString& path, const QString& filter)
{
    AssertGuiThread();
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::SaveFile, titleKey, path, filter);
    }
    return QFileDialog::getSaveFileName(parent, Tr(titleKey), path, filter);
}

QString ChooseFolder(QWidget* parent, const QString& titleKey, const QString& dir)
{
    AssertGuiThread();
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::Folder, titleKey, dir, QString());
    }
    return QFileDialog::getExistingDirectory(parent, Tr(titleKey), dir, QFileDialog::ShowDirsOnly);
}

bool OpenUrl(const QUrl& url)
{
    if (!url.isValid())
    {
        return false;
    }
    if (TheHooks().open)
    {
        return TheHooks().open(url);
    }
    return QDesktopServices::openUrl(url);
}

bool OpenLocalFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
    {
        return false;
    }
    return OpenUrl(QUrl::fromLocalFile(path));
}

QDateTime Now()
{
    return WallClock::Now();
}

bool PlaySound(const QString& path, int loops)
{
    AssertGuiThread();
    if (TheHooks().sound)
    {
        return TheHooks().sound(path, loops);
    }
    if (path.isEmpty() || !QFileInfo::exists(path))
    {
        return false;
    }
    auto& effect = Effect();
    if (!effect)
    {
        effect = new QSoundEffect(qApp);
    }
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->setLoopCount(loops < 0 ? QSoundEffect::Infinite : qMax(1, loops));
    effect->play();
    return true;
}

void StopSound()
{
    AssertGuiThread();
    if (TheHooks().sound)
    {
        TheHooks().sound(QString(), 0);
        return;
    }
    if (Effect())
    {
        Effect()->stop();
    }
}

void ReleaseSound()
{
    AssertGuiThread();
    delete Effect().data();
}

void SetAskHook(AskHook hook)
{
    TheHooks().ask = std::move(hook);
}
void SetExecHook(ExecHook hook)
{
    TheHooks().exec = std::move(hook);
}
void SetMenuHook(MenuHook hook)
{
    TheHooks().menu = std::move(hook);
}
void SetChooserHook(ChooserHook hook)
{
    TheHooks().chooser = std::move(hook);
}
void SetOpenHook(OpenHook hook)
{
    TheHooks().open = std::move(hook);
}
void SetClockHook(ClockHook hook)
{
    WallClock::SetHook(std::move(hook));
}
void SetSoundHook(SoundHook hook)
{
    TheHooks().sound = std::move(hook);
}
void ResetHooks()
{
    TheHooks() = Hooks{};
    WallClock::SetHook({});
}
} // namespace UiSeams
