// The client as the end-to-end tests run it, in one process under a real X display: a copy of the
// demo user tree in a temporary folder, the language and style sheet, the demo administrator
// logged in, the plugins and simulated devices of the demo folder, and the main window with the
// live pages and whatever other pages a test registers. Helpers find tree items, double-click
// channels and tell whether a pane shows decoded video.
#pragma once

#include "sim/simdevice/SimHub.h"
#include "ui/mainwindow/CMainWidget.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

class CStorageIndex;
struct Record_File_Info;

class CDisplayWidget;
class CDeviceTreeWidget;
class QTreeWidgetItem;
class QProcess;

class E2eClient
{
public:
    static constexpr int kBoundMs = 30000; // generous: sanitizers on two shared cores

    struct Options
    {
        // A data.xml for the administrator in place of the demo's (empty: the demo's own).
        QString dataXml;
        // Files put into the user's folder, over the demo's, before the login: a restart of the
        // client carries the files of the last run over.
        QStringList userFiles;
        // The tree an earlier run kept (KeepTree) in place of a fresh copy of the demo's: the client
        // starts again on the folders it left, recordings and index included. Its test removes it.
        QString keptTree;
        QString user = QStringLiteral("admin");
        QString password = QStringLiteral("admin");
        // Called before the main window is built (register page factories here) and once it is
        // built, shown and the live pages attached.
        std::function<void()> beforeWindow;
        std::function<void(CMainWidget*)> afterWindow;
        // Changes to what the window starts (plugins are loaded by the fixture).
        std::function<void(CMainWidget::Options&)> windowOptions;
        bool loginAllDevices = true;
        // The window keeps the size and place it chose for the screen (else 1280 x 800).
        bool windowOwnSize = false;
    };

    E2eClient() = default;
    ~E2eClient();
    E2eClient(const E2eClient&) = delete;
    E2eClient& operator=(const E2eClient&) = delete;

    // False with a reason in Error() when anything on the way fails.
    bool Start(const Options& options);
    bool Start() { return Start(Options{}); }
    // Closes the window and releases the process-wide objects; the temporary tree goes with the
    // fixture.
    void Stop();
    QString Error() const { return m_error; }

    // The temporary tree stays when the fixture goes, for a test to read after this process ends;
    // that test removes it.
    void KeepTree() { m_dir.setAutoRemove(false); }
    // The temporary tree: <root>/User/<user>/..., records and pictures below it.
    QString Root() const { return m_keptTree.isEmpty() ? m_dir.path() : m_keptTree; }
    QString UsersDir() const;
    QString UserDir() const;

    CMainWidget* Main() const { return m_main; }
    CDisplayWidget* Screen() const { return m_screen; }
    CDeviceTreeWidget* Tree() const { return m_tree; }

    // A device shown online with that many channel items.
    bool Online(int devId, int channels) const;
    // One line on a stored device (address, port, family key, status) for failure messages.
    static QString DescribeDevice(int devId);
    QTreeWidgetItem* ChannelItem(int devId, int channel) const;
    // A real click and double-click on the channel's row of the device tree.
    bool DoubleClickChannel(int devId, int channel);
    // The same on the device's own row, which stands for the only channel of a camera.
    bool DoubleClickDevice(int devId);
    // The live pane plays that channel.
    bool PaneLive(int pane, int devId, int channel) const;
    // The live pane as painted now, and as it was before any video.
    QImage Grab(int pane) const;
    QImage Background() const { return m_background; }
    // Decoded video is painted in the live pane and keeps changing (waits up to kBoundMs).
    bool WaitVideo(int pane) const;
    // The live pane shows the channel, is given the pictures of its stream alone, and they move
    // (waits up to kBoundMs for each).
    bool PlaysChannel(int pane, int devId, int channel) const;

    // Share of pixels that differ between two pictures of the same size.
    static double Changed(const QImage& a, const QImage& b);
    // A decoded picture has many colours; an empty or blank pane has a few.
    static bool Textured(const QImage& image);
    // Copies a folder tree, owner-only files as the store keeps them.
    static bool CopyTree(const QString& from, const QString& to);
    // How a client program that ended did: empty for a normal exit with code 0, else its exit code
    // or "crashed".
    static QByteArray HowItEnded(const QProcess& process);
    // The channel names a Marq device of the simulator keeps (its first `count`), read over a
    // session of the caller's own; empty when the device cannot be reached.
    static QStringList MarqChannelNames(const char* address, int port, int count);
    // The same for a Nauvo device, whose names the simulator keeps in its SDK's code page.
    static QStringList NauvoChannelNames(const char* address, int port, int count);
    // The simulated device at that address raises, or ends, an alarm of that kind on its first
    // channel or input; false when no device is there.
    static bool RaiseAlarm(const char* address, simdev::AlarmKind kind, bool active);
    // A pane of the alarm pop-up plays that channel, opened by an alarm; or plays nothing.
    static bool AlarmPaneShows(int pane, int devId, int channel);
    static bool AlarmPaneIdle(int pane);
    // The local day on which the simulated devices laid out the device file's recordings of
    // day="0": a search of the demo's "today" asks for this day, which stays right when the test
    // runs over midnight. The process's zone must be the one it had when the file was loaded.
    static QDate RecordingDay();
    // The local index's rows of a channel's pictures (picture) or recordings of that record type
    // that reach into [from, to]: at most `capacity` of them into `out`; their count.
    static int IndexedFiles(CStorageIndex& index, bool picture, int devId, int channel, int recordType,
                            qint64 from, qint64 to, Record_File_Info* out, int capacity);
    // Waits up to timeoutMs for the condition, handling events meanwhile.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kBoundMs);

private:
    bool fail(const QString& why);
    // A real click and double-click on the item's row of the device tree.
    bool DoubleClickItem(QTreeWidgetItem* item);
    // A configuration block the simulated device keeps under that name space, read over a session
    // of the caller's own; false when the device cannot be reached or keeps no such block.
    static bool ReadSimBlock(const char* address, int port, const char* space, int number,
                             std::vector<uint8_t>& block);

    QTemporaryDir m_dir;
    QString m_keptTree;
    Options m_options;
    CMainWidget* m_main = nullptr;
    CDisplayWidget* m_screen = nullptr;
    CDeviceTreeWidget* m_tree = nullptr;
    QImage m_background;
    QString m_error;
    bool m_started = false;
};
