// The private folder in which a settings file is edited (IniFile): "vistrel-settings-XXXXXX" in the
// temporary folder, owner-only, under a name nobody can foresee. Its process holds it under an
// advisory lock on the folder for as long as the folder exists, so that a start tells the folders
// that killed processes left, with copies of settings and their passwords in them, from those in use.
#pragma once

#include <QLatin1String>
#include <QString>

class CSettingsCopyFolder
{
public:
    // Makes and locks a new folder in TemporaryFolder::Usable(); IsValid is false when none can be
    // had.
    CSettingsCopyFolder();
    ~CSettingsCopyFolder();
    CSettingsCopyFolder(const CSettingsCopyFolder&) = delete;
    CSettingsCopyFolder& operator=(const CSettingsCopyFolder&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    QString Path() const { return m_path; }
    // The copy's place in the folder, whatever the settings file is called.
    QString CopyPath() const { return m_path + QLatin1String(kCopyInFolder); }
    // Removes the files in the folder and the folder, then lets its lock go. Once only; the
    // destructor does it when nobody did.
    void Remove();

    // Removes the folders that ended processes of this user left in TemporaryFolder::Usable():
    // entries of exactly the folders' form that are folders (no link is followed), owned by this
    // user with mode 0700, that no process holds, and that hold nothing but what a save leaves in
    // one: the copy and the lock QSettings takes beside it, as plain files. Any other entry is not
    // ours to remove, and the folder stays with it. Returns how many were removed.
    static int RemoveLeft();

    static constexpr char kPrefix[] = "vistrel-settings-"; // followed by six ASCII letters or digits
    static constexpr int kRandomChars = 6;
    // The copy and the lock QSettings takes beside it while it writes, after the folder's path.
    static constexpr char kCopyInFolder[] = "/Config.ini";
    static constexpr char kCopyLockInFolder[] = "/Config.ini.lock";

private:
    QString m_path;
    int m_fd = -1; // the folder, open and locked while it exists
};
