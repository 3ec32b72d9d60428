/*
 * Checks how translations are found, chosen and looked up, using a small program tree in a
 * temporary folder. Each tree has bin, User and, when a test writes one, Language as siblings;
 * Init gets the bin folder and lists the language files beside it, and LoadLanguage then reads the
 * wanted name from User/Config.ini and picks the listed language with that name. GetText answers
 * from the loaded file, or gives back the key itself. The tests rely on that order: language files
 * are written before Init, while the configured name may change up to each LoadLanguage.
 */
#include "CInitLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// A fresh translation object per test; the process-wide one is left alone.
class Language : public CInitLanguage
{
public:
    Language() = default;
};

class CInitLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("User")));
    }

    QString BinDir() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString ConfigPath() const { return m_dir.filePath(QStringLiteral("User/Config.ini")); }

    // A failed ASSERT in a helper leaves only the helper, so the calling test goes on, with the
    // failure recorded. The file is closed, and its text flushed, when f goes out of scope.
    void Write(const QString& relPath, const QByteArray& text)
    {
        QDir(m_dir.path()).mkpath(QFileInfo(m_dir.filePath(relPath)).path());
        QFile f(m_dir.filePath(relPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    void WriteLanguage(const QString& fileName, const QByteArray& name, const QByteArray& strings)
    {
        Write(QStringLiteral("Language/") + fileName,
              "[Info]\nLanguage=" + name + "\nAuthor=Tester\n\n[String]\n" + strings);
    }

    // WriteOnly truncates, so each call replaces the whole config, and the last name written is
    // the one in force.
    void SetConfigured(const QByteArray& name)
    {
        Write(QStringLiteral("User/Config.ini"), "[Basic]\nLanguage=" + name + "\n");
    }

    QTemporaryDir m_dir;
};

TEST_F(CInitLanguageTest, NoLanguageFolderReturnsKeys)
{
    Language lang;
    EXPECT_TRUE(lang.Init(BinDir()));
    SetConfigured("English");
    EXPECT_FALSE(lang.LoadLanguage(ConfigPath()));
    EXPECT_EQ(lang.GetText(QStringLiteral("Tip.Unknown error!")), QStringLiteral("Tip.Unknown error!"));
    EXPECT_TRUE(lang.GetLanguageFile().isEmpty());
    // Index 0 is also the answer when no language is listed or loaded, so it does not prove that a
    // first entry exists.
    EXPECT_EQ(lang.CurrentLanguageIndex(), 0);
    EXPECT_EQ(lang.GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(CInitLanguageTest, TranslatesAndFallsBackToKey)
{
    WriteLanguage(QStringLiteral("French.ini"), "FRANCAIS",
                  "Sys.OK=\nSys.Cancel=Annuler\nTip.Unknown error!=Erreur inconnue\n");
    SetConfigured("FRANCAIS");
    Language lang;
    lang.Init(BinDir());
    ASSERT_TRUE(lang.LoadLanguage(ConfigPath()));
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.Cancel")), QStringLiteral("Annuler"));
    EXPECT_EQ(lang.GetText(QStringLiteral("Tip.Unknown error!")), QStringLiteral("Erreur inconnue"));
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.OK")), QStringLiteral("Sys.OK")); // empty value
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.Missing")), QStringLiteral("Sys.Missing"));
    EXPECT_EQ(lang.GetLocale(), QLocale(QLocale::French, QLocale::France));
    // Canonical paths are compared because the two sides may spell one file differently, for
    // example through ".." or a linked temporary folder.
    EXPECT_EQ(QFileInfo(lang.GetLanguageFile()).canonicalFilePath(),
              QFileInfo(m_dir.filePath(QStringLiteral("Language/French.ini"))).canonicalFilePath());
    EXPECT_EQ(lang.GetLanguageFileArg(), lang.GetLanguageFile());
}

TEST_F(CInitLanguageTest, ListsOnlyFilesEndingInIniWithALanguageName)
{
    WriteLanguage(QStringLiteral("English.ini"), "English", "Sys.OK=OK\n");
    WriteLanguage(QStringLiteral("English.ini.bak"), "Backup", "");         // further extension
    WriteLanguage(QStringLiteral("Polishini"), "Polan", "Sys.OK=Dobrze\n"); // no dot before "ini"
    WriteLanguage(QStringLiteral("Nameless.ini"), "", "");                  // no Info/Language
    QDir(m_dir.path()).mkpath(QStringLiteral("Language/folder.ini"));       // not a file
    Language lang;
    lang.Init(BinDir());
    // Of the five entries only English.ini and Polishini count: the name must end in "ini", with
    // or without a dot, the entry must be a file, and its Info/Language must not be empty.
    ASSERT_EQ(lang.LanguageCount(), 2);
    QStringList names{lang.LanguageName(0), lang.LanguageName(1)};
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("Polan")}));
    EXPECT_TRUE(lang.LanguageName(5).isEmpty());
    EXPECT_TRUE(lang.LanguageName(-1).isEmpty());

    SetConfigured("Polan");
    ASSERT_TRUE(lang.LoadLanguage(ConfigPath()));
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.OK")), QStringLiteral("Dobrze"));
    EXPECT_EQ(lang.LanguageName(lang.CurrentLanguageIndex()), QStringLiteral("Polan"));
    EXPECT_EQ(lang.GetLocale(), QLocale(QLocale::Polish, QLocale::Poland));
}

TEST_F(CInitLanguageTest, FirstListedOfTwoSameNamesWins)
{
    WriteLanguage(QStringLiteral("a.ini"), "English", "Sys.OK=from a\n");
    WriteLanguage(QStringLiteral("b.ini"), "English", "Sys.OK=from b\n");
    SetConfigured("English");
    Language lang;
    lang.Init(BinDir());
    // Both files stay in the list although they share a name; only the choice between them goes to
    // the first.
    ASSERT_EQ(lang.LanguageCount(), 2);
    ASSERT_TRUE(lang.LoadLanguage(ConfigPath()));
    // Whichever the folder listing gave first is current, and its texts are used.
    const QString firstText = QFileInfo(lang.GetLanguageFile()).fileName() == QStringLiteral("a.ini")
                                  ? QStringLiteral("from a")
                                  : QStringLiteral("from b");
    EXPECT_EQ(lang.CurrentLanguageIndex(), 0);
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.OK")), firstText);
}

TEST_F(CInitLanguageTest, LanguageNameIsCaseSensitive)
{
    WriteLanguage(QStringLiteral("English.ini"), "English", "Sys.OK=Okay\n");
    SetConfigured("english");
    Language lang;
    lang.Init(BinDir());
    // "english" does not match "English", so nothing is loaded: texts fall back to their keys and
    // the locale to US English. Index 0 here is the default, not a match.
    EXPECT_FALSE(lang.LoadLanguage(ConfigPath()));
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.OK")), QStringLiteral("Sys.OK"));
    EXPECT_EQ(lang.GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(lang.CurrentLanguageIndex(), 0);
}

TEST_F(CInitLanguageTest, LanguageWithoutFileLeavesTheCurrentOneInPlace)
{
    WriteLanguage(QStringLiteral("French.ini"), "FRANCAIS", "Sys.Cancel=Annuler\n");
    SetConfigured("FRANCAIS");
    Language lang;
    lang.Init(BinDir());
    ASSERT_TRUE(lang.LoadLanguage(ConfigPath()));
    SetConfigured("Klingon");
    // A failed load keeps the earlier state. Before any successful load the same failure leaves
    // the defaults, as NoLanguageFolderReturnsKeys shows.
    EXPECT_FALSE(lang.LoadLanguage(ConfigPath()));
    // Name, file and texts still describe one language.
    EXPECT_EQ(lang.CurrentLanguageName(), QStringLiteral("FRANCAIS"));
    EXPECT_EQ(lang.GetText(QStringLiteral("Sys.Cancel")), QStringLiteral("Annuler"));
    EXPECT_EQ(lang.GetLocale(), QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(QFileInfo(lang.GetLanguageFile()).fileName(), QStringLiteral("French.ini"));
}

struct FolderCase
{
    const char* program;
    const char* folder;
};

class FolderOfProgram : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(FolderOfProgram, CutsAtLastSeparator)
{
    EXPECT_EQ(CInitLanguage::FolderOfProgram(QString::fromUtf8(GetParam().program)),
              QString::fromUtf8(GetParam().folder));
}

// Either separator counts. In "/opt/odd\name/Vistrel" the last one is the slash, so the backslash
// before it stays in the folder name. A program right under the root gives "/" rather than an
// empty text, and a bare name with no separator gives "".
INSTANTIATE_TEST_SUITE_P(Paths, FolderOfProgram,
                         ::testing::Values(FolderCase{"/opt/vistrel/bin/Vistrel", "/opt/vistrel/bin"},
                                           FolderCase{"C:\\Vistrel\\bin\\Vistrel.exe", "C:\\Vistrel\\bin"},
                                           FolderCase{"/opt/odd\\name/Vistrel", "/opt/odd\\name"},
                                           FolderCase{"/Vistrel", "/"}, FolderCase{"Vistrel", ""}));
} // namespace
