// The process entry of Vistrel: base folder, language, single instance, title, DDNS settings,
// crash handler, style sheet, login, main window, event loop, and the restart that leaving the
// event loop with 773 asks for.
#include "app/AllPages.h"
#include "app/AppLog.h"
#include "app/CAppContext.h"
#include "app/CMyApplication.h"
#include "app/CrashDump.h"
#include "app/CrashReport.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "core/CIniFile.h"
#include "core/CInitLanguage.h"
#include "core/CUserTreeLock.h"
#include "core/FreedMemory.h"
#include "core/PasswordCipher.h"
#include "core/UserRoot.h"
#include "data/CDataCenter.h"
#include "device/bus/CDdnsClient.h"
#include "media/MediaModules.h"
#include "ui/liveview/LiveViewPages.h"
#include "ui/mainwindow/CMainWidget.h"
#include "ui/mainwindow/LoginDialog.h"
#include "ui/mainwindow/ScreenshotTimer.h"
#include "ui/mainwindow/UiSeams.h"
#include "ui/settings/SettingsPages.h"
#include "widgets/ShownNameDelegate.h"

#include <QFile>

#include <memory>

int main(int argc, char* argv[])
{
    FreedMemory::KeepArenasFew();
    ApplyDefaultLogRules();
    // A log-out or a system shut-down (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) never
    // ends the process by its default action from here on, however many come: each is noted, and the
    // client ends in order (below). Set before the user tree is locked and the application object is
    // made, so that nothing they hold is dropped half way; a signal that comes before the event loop
    // runs waits for it.
    QuitSignals::Install();
    // 1. Base folder: the program's own path cut at its last "/".
    const QString baseFolder = BaseFolderOf(ProgramPath(argc > 0 ? argv[0] : nullptr));
    qCInfo(lcApp) << "base folder" << baseFolder;

    // 2-3. Language, before the application object exists.
    CInitLanguage::GetInstance()->Init(baseFolder);
    const QString settingsPath = GlobalSettingsPath(baseFolder);
    CInitLanguage::GetInstance()->LoadLanguage(settingsPath);

    int exitCode = 0;
    // Held from the clean-up at start until the process ends, past the saves of the shut-down: other
    // instances sharing the tree see that this one may still be writing in it.
    CUserTreeLock userTree(UserRootFor(baseFolder));
    {
        // 4. The application object takes the instance lock.
        CMyApplication app(argc, argv);
        // A quit signal ends the client in order, also before its window shows (the login dialog,
        // the seconds a large site takes to load): then the dialog or box open ends, nothing further
        // starts and what the login loaded is closed whole. Once the window shows, it ends by its
        // window's close. A signal during the close, the shut-down below or after it changes nothing.
        QuitSignals quitSignals;
        QMetaObject::Connection beforeWindow = QObject::connect(
            &quitSignals, &QuitSignals::sig_QuitAsked, &quitSignals, [](int) { UiSeams::BeginClose(); });
        const auto quitAsked = []
        {
            if (QuitSignals::AskedSignal() == 0)
                return false;
            qCInfo(lcApp) << "quit by signal" << QuitSignals::AskedSignal() << "before the main window";
            return true;
        };

        // 5. Single instance.
        if (app.isRunning())
        {
            qCInfo(lcApp) << "argc:" << argc;
            if (!IsAutoRestart(QCoreApplication::arguments()))
            {
                UiSeams::Warn(QStringLiteral("Tip.One app is running!"));
                return 0;
            }
            // A restarted copy: the old instance is still shutting down. Give it time to end before
            // this one loads the same files; after the bound the start goes on regardless.
            app.waitForOtherInstance(kWaitOldInstanceMs);
        }
        // Saves that a kill cut short leave their temporaries in the user tree; with the tree held
        // alone none of them can be a save in progress. Their private copies of settings files, in the
        // temporary folder, go when no process holds them.
        CleanUserTreeAtStart(userTree);

        // Pictures of the screen for a client nobody can see (scripts/run.sh --screenshots).
        std::unique_ptr<ScreenshotTimer> screenshots(ScreenshotTimer::FromEnvironment(nullptr));

        // 6. Title.
        auto ini = std::make_unique<CIniFile>(settingsPath);
        QCoreApplication::setApplicationName(ShownTitle(ini->value(QStringLiteral("Basic/Title"))));
        QCoreApplication::setApplicationVersion(VistrelVersion());
        // The password key is a deployment setting of the same file.
        LoadPasswordKey(settingsPath);

        // 7. DDNS settings (result ignored: without a user folder the client just stays empty).
        CDdnsClient::GetInstance()->LoadSettings();

        // 8. Crash handler.
        InstallCrashDumpFilter(QFile::encodeName(CrashDumpPath(UserRootFor(baseFolder))).constData());
        qCInfo(lcApp) << "crash handler installed";

        // 9. Text is UTF-8 throughout under Qt 6: there is no codec to install.

        // Every list, table and tree shows a stored name on one line, its direction marks and line
        // breaks in the log's form, whichever page made it.
        ShownNameDelegate::ShowNamesInEveryView(&app);

        // 10. Application style sheet.
        app.setPalette(ApplicationPalette(QCoreApplication::applicationDirPath()));
        app.setStyleSheet(ApplicationStyleSheet(QCoreApplication::applicationDirPath()));

        // The context is created here, on the user-interface thread, before the login starts any
        // worker thread.
        CAppContext::GetInstance();

        // 11. Login.
        if (quitAsked())
            return 0;
        auto login = std::make_unique<LoginDialog>(nullptr);
        login->setStyleSheet(LoginStyleSheet(QCoreApplication::applicationDirPath()));
        const bool loggedIn = login->ExecLogin() == 1;
        const bool quit = quitAsked();
        if (!loggedIn || quit)
        {
            if (!quit)
                qCInfo(lcApp) << "login given up";
            // What the login loaded (the device file's writer, the log database) ends whole.
            CDataCenter::ReleaseInstance();
            return 0;
        }

        // 12. Main window and event loop.
        // The module threads of the media pipeline and the live pages join before the main
        // window builds the hub and its pages. Its constructor starts the machinery in order and
        // sets g_pMainWidget.
        RegisterMediaModules();
        RegisterAllPages();
        auto mainWidget = std::make_unique<CMainWidget>(nullptr);
        LiveViewPages::Attach(mainWidget.get());
        SettingsPages::Attach(mainWidget.get());
        mainWidget->show();
        mainWidget->LoadPreview();
        QObject::disconnect(beforeWindow);
        QObject::connect(&quitSignals, &QuitSignals::sig_QuitAsked, mainWidget.get(),
                         &CMainWidget::slot_QuitBySignal);
        // A signal that came while the window was built: its close ends the client as soon as the
        // event loop runs.
        if (const int asked = QuitSignals::AskedSignal())
        {
            QMetaObject::invokeMethod(
                mainWidget.get(), [window = mainWidget.get(), asked] { window->slot_QuitBySignal(asked); },
                Qt::QueuedConnection);
        }
        qCInfo(lcApp) << "main window shown";
        // A crash of the last run, one at its close where nobody watched it end among them, is told
        // once, over the window.
        CrashReport::Dump crash;
        if (CrashReport::FindUntold(CrashDumpPath(UserRootFor(baseFolder)), crash))
        {
            qCWarning(lcApp) << "the last run ended by signal" << crash.signal
                             << "; its crash dump:" << crash.path;
            if (!CrashReport::MarkTold(crash))
                qCWarning(lcApp)
                    << "the crash dump could not be noted as told; the next start tells it again";
            QMetaObject::invokeMethod(
                mainWidget.get(),
                [text = CrashReport::Text(crash)]
                { UiSeams::WarnText(text, QStringLiteral("Tip.The last run ended by a crash!")); },
                Qt::QueuedConnection);
        }
        exitCode = QApplication::exec();

        // 14. Main window (its destructor runs the orderly shut-down), login dialog, INI reader,
        // application object (which drops the instance lock), in that order.
        LiveViewPages::Attach(nullptr);
        mainWidget.reset();
        // The main window's shut-down ends with the data store; make sure it is gone (its writer
        // flushed and stopped) before a restarted copy may load the same files.
        CDataCenter::ReleaseInstance();
        login.reset();
        ini.reset();
    }

    // 13. The restarted copy starts only now, once this instance has released its window, its
    // data and its lock. A login left waiting in a plugin past the close ends with the process,
    // which then runs no static clean-up under it.
    return EndProcess(EndOfRun(exitCode, ProgramPath(argc > 0 ? argv[0] : nullptr)));
}
