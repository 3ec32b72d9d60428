// The places where a page reaches the operator or the desktop outside its own widgets: questions
// and message boxes, dialogs and menus run modally, file and folder choosers, opening a file with
// the desktop's viewer, the wall clock and sound. Every page goes through these, so that tests can
// answer each one with a hook instead of a modal box or a real device. GUI thread only.
#pragma once

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace UiSeams
{
// A question or warning box (TipsDlg). `text` is shown as it stands when not empty (a message
// with arguments filled in); otherwise `textKey` is looked up. 1 after OK, 0 otherwise.
struct Question
{
    QString textKey;
    QString titleKey;
    QString text; // the text shown, translated
    bool hideCancel = false;
    bool information = false; // a notice that something went well, shown with the information icon
};
int Ask(const QString& textKey, const QString& titleKey, bool hideCancel);
int AskText(const QString& text, const QString& titleKey, bool hideCancel,
            const QString& textKey = QString());
// A warning with OK only, titled "System.Prompt".
void Warn(const QString& textKey);
void WarnText(const QString& text, const QString& textKey = QString());
// A notice that something went well, with OK only, titled "System.Prompt", and the information
// icon instead of the warning one.
void Inform(const QString& textKey);

// Runs a dialog modally and gives its result (QDialog::exec).
int Exec(QDialog* dialog);
// Runs a menu at a global position; the chosen action or null.
QAction* ExecMenu(QMenu* menu, const QPoint& globalPos);

// File and folder choosers. An empty result means the operator cancelled.
enum class ChooserKind
{
    OpenFile,
    SaveFile,
    Folder,
};
QString ChooseOpenFile(QWidget* parent, const QString& titleKey, const QString& dir, const QString& filter);
QString ChooseSaveFile(QWidget* parent, const QString& titleKey, const QString& path, const QString& filter);
QString ChooseFolder(QWidget* parent, const QString& titleKey, const QString& dir);

// Opens a file or address with the desktop's program for it (picture viewer, player, folder).
bool OpenUrl(const QUrl& url);
bool OpenLocalFile(const QString& path);

// The wall clock for stamps, names and time windows: the program's one clock (core/WallClock.h),
// which the engine's threads read too.
QDateTime Now();

// Sound: plays a WAV file (loops: 1 or more, or -1 for ever), stops it. Silent when there is
// no audio device or no file; the result says whether anything plays.
bool PlaySound(const QString& path, int loops);
void StopSound();
// Stops and destroys the sound effect; the main window's shut-down calls it while the
// application still runs. A later PlaySound makes a new one.
void ReleaseSound();

// Test hooks: when set, they answer instead of the real box, chooser, program, clock or device.
using AskHook = std::function<int(const Question& question)>;
using ExecHook = std::function<int(QDialog* dialog)>;
using MenuHook = std::function<QAction*(QMenu* menu)>;
using ChooserHook = std::function<QString(ChooserKind kind, const QString& titleKey, const QString& start,
                                          const QString& filter)>;
using OpenHook = std::function<bool(const QUrl& url)>;
using ClockHook = std::function<QDateTime()>;
using SoundHook = std::function<bool(const QString& path, int loops)>; // path empty: stop
void SetAskHook(AskHook hook);
void SetExecHook(ExecHook hook);
void SetMenuHook(MenuHook hook);
void SetChooserHook(ChooserHook hook);
void SetOpenHook(OpenHook hook);
void SetClockHook(ClockHook hook);
void SetSoundHook(SoundHook hook);
// Clears every hook.
void ResetHooks();

// The client has begun to end (its close button, a quit signal, a log-out, its window closed, or a
// quit before the window shows): from now on nothing waits for an operator's answer, or the end
// could be held for ever by a box nobody is there to see. The modal dialogs open now are ended
// (rejected: an editor, a question, the lock screen); afterwards a box is not shown but its text
// goes to the log and to `tell` (the main window writes it to the operator log), a question counts
// as not confirmed (0), and dialogs, menus and choosers are not run (rejected, none chosen,
// cancelled). Test hooks are not asked either. A second call only replaces `tell`. GUI thread.
void BeginClose(std::function<void(const QString& text)> tell = {});
// From BeginClose to EndClose; any thread.
bool Closing();
// The end is over (the main window and its stores are gone): a later login in the same process asks
// the operator again.
void EndClose();
} // namespace UiSeams
