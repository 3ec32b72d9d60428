/*
 * Puts one gate before each box, dialog, menu, chooser, desktop call and sound that the pages ask
 * for. A call that waits for the operator first looks at the closing flag, then at its test hook,
 * and only then runs the real Qt object; opening and sound wait for no answer and skip the flag.
 * Hooks, sound effect and closing state live in function-local statics shared by all calls.
 * BeginClose raises the flag and ends the modal widgets already open, and EndClose lowers it so
 * that boxes appear again.
 */
#include "ui/mainwindow/UiSeams.h"

#include "app/AppLog.h"
#include "core/CInitLanguage.h"
#include "core/ShownText.h"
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

#include <atomic>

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
    // Built on the first call, so a hook can be set however early, whatever the order in which
    // other files' statics are initialised.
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
    // Passes while no application object exists, as there is no GUI thread to compare with yet.
    Q_ASSERT(!qApp || QThread::currentThread() == qApp->thread());
}

// The client's end has begun: read from any thread, set and cleared on the GUI thread, which alone
// holds `tell`.
struct CloseState
{
    std::atomic<bool> closing{false};
    std::function<void(const QString& text)> tell;
};

CloseState& Close()
{
    static CloseState state;
    return state;
}

// While the client ends, what a box would have shown goes to the log and the operator log instead;
// true when it went there.
bool TellInsteadOfShowing(const QString& text)
{
    if (!Close().closing.load())
    {
        return false;
    }
    qCWarning(lcApp).noquote() << "not shown, the client is closing:" << ShownText::Line(text);
    if (Close().tell)
    {
        Close().tell(text);
    }
    return true;
}

// The counterpart of TellInsteadOfShowing for things without a text of their own: it only logs and
// never calls `tell`. On true the caller returns its own form of "cancelled".
bool RunsNothing(const char* what)
{
    if (!Close().closing.load())
    {
        return false;
    }
    qCInfo(lcApp) << what << "not run, the client is closing";
    return true;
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
    // The key stands in for an empty text, so that the log entry still tells which message was
    // meant. This comes before the hook, so a closing client answers 0 even under test.
    if (TellInsteadOfShowing(text.isEmpty() ? textKey : text))
    {
        return 0;
    }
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
    // Does not go through AskText, which fixes the warning icon and leaves Question::information
    // false.
    AssertGuiThread();
    const QString text = Tr(textKey);
    if (TellInsteadOfShowing(text))
    {
        return;
    }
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
    // The null test must come first, since the class name for the log is read from the dialog. The
    // dialog is not deleted here on any path; it stays the caller's.
    if (!dialog || RunsNothing(dialog->metaObject()->className()))
    {
        return QDialog::Rejected;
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
    if (!menu || RunsNothing("menu"))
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
    if (RunsNothing("file chooser"))
    {
        return QString();
    }
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::OpenFile, titleKey, dir, filter);
    }
    return QFileDialog::getOpenFileName(parent, Tr(titleKey), dir, filter);
}

QString ChooseSaveFile(QWidget* parent, const QString& titleKey, const QString& path, const QString& filter)
{
    AssertGuiThread();
    if (RunsNothing("file chooser"))
    {
        return QString();
    }
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::SaveFile, titleKey, path, filter);
    }
    return QFileDialog::getSaveFileName(parent, Tr(titleKey), path, filter);
}

QString ChooseFolder(QWidget* parent, const QString& titleKey, const QString& dir)
{
    AssertGuiThread();
    if (RunsNothing("file chooser"))
    {
        return QString();
    }
    if (TheHooks().chooser)
    {
        return TheHooks().chooser(ChooserKind::Folder, titleKey, dir, QString());
    }
    return QFileDialog::getExistingDirectory(parent, Tr(titleKey), dir, QFileDialog::ShowDirsOnly);
}

bool OpenUrl(const QUrl& url)
{
    // An invalid address is refused before the hook, so a hook only ever sees valid ones.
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
    // Checked ahead of OpenUrl and its hook: a test of this path needs a file that exists.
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
    // Asked before the file check, unlike in OpenLocalFile, so a hook also hears of paths that do
    // not exist.
    if (TheHooks().sound)
    {
        return TheHooks().sound(path, loops);
    }
    if (path.isEmpty() || !QFileInfo::exists(path))
    {
        return false;
    }
    auto& effect = Effect();
    // The QPointer turns null when the effect is destroyed, by ReleaseSound or with the
    // application, so a stale pointer is never reused.
    if (!effect)
    {
        effect = new QSoundEffect(qApp);
    }
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(path));
    // A negative count plays for ever and 0 is raised to 1: -1 gives Infinite, 0 gives 1, 3 stays
    // 3.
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
    // Deleting null does nothing and the QPointer clears itself, so a second call is harmless.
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
    // The clock's hook is held by WallClock, not in Hooks, so the line above does not reach it.
    WallClock::SetHook({});
}

void BeginClose(std::function<void(const QString& text)> tell)
{
    AssertGuiThread();
    // Set before the flag rises, so the first text turned away already finds its receiver.
    // exchange gives the flag's former value: a second call stops there and does not walk the
    // dialogs again.
    Close().tell = std::move(tell);
    if (Close().closing.exchange(true))
    {
        return;
    }
    qCInfo(lcApp) << "the client is closing: no box waits for an answer from now on";
    // Topmost first: each one's nested loop ends once control is back in it. A dialog that stays
    // (its reject refuses) is left to the close of every window.
    QList<QWidget*> ended;
    // With a question open over an editor, the first turn rejects the question, the second the
    // editor, and the third finds none. If the editor stays open, the third turn meets it again in
    // `ended` and stops; without that list the loop would never finish.
    while (QWidget* modal = QApplication::activeModalWidget())
    {
        if (ended.contains(modal))
        {
            break;
        }
        ended << modal;
        qCInfo(lcApp) << "ended, the client is closing:" << modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
        {
            dialog->reject();
        }
        else
        {
            modal->close();
        }
    }
}

bool Closing()
{
    return Close().closing.load();
}

void EndClose()
{
    AssertGuiThread();
    Close().closing.store(false);
    // Emptying it also drops whatever the callback captured, which must not be used after the main
    // window is gone.
    Close().tell = {};
}
} // namespace UiSeams
