// The private folder in which a settings file is edited (IniFile): "vistrel-settings-XXXXXX" in the
// temporary folder, owner-only, under a name nobody can foresee. Its process holds it under an
// advisory lock on the folder for as long as the folder exists, so that a start tells the folders
// that killed processes left, with copies of settings and their passwords in them, from those in use.
#pragma once

#include <QString>

class CSettingsCopyFolder
{
public:
    // Makes and locks a new folder in TemporaryFolder(); IsValid is false when none can be had.
    CSettingsCopyFolder();
    ~CSettingsCopyFolder();
    CSettingsCopyFolder(const CSettingsCopyFolder&) = delete;
    CSettingsCopyFolder& operator=(const CSettingsCopyFolder&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    QString Path() const { return m_path; }
    // Removes the files in the folder and the folder, then lets its lock go. Once only; the
    // destructor does it when nobody did.
    void Remove();

    // Where the folders are made: $TMPDIR, or /tmp when it is unset or empty, as Qt takes it. Empty
    // when that is not the absolute path of a folder this user may write: Qt would then make the
    // folder in the current one, and no copy is made at all.
    static QString TemporaryFolder();
    // Removes the folders that ended processes of this user left in TemporaryFolder(): entries of
    // exactly the folders' form that are folders (no link is followed), owned by this user with mode
    // 0700, and that no process holds. A folder that holds another folder stays. Returns how many
    // were removed.
    static int RemoveLeft();

    static constexpr char kPrefix[] = "vistrel-settings-"; // followed by six ASCII letters or digits
    static constexpr int kRandomChars = 6;

private:
    QString m_path;
    int m_fd = -1; // the folder, open and locked while it exists
};
