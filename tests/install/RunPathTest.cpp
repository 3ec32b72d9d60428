// Where the loader looks for the libraries of what the build and an installation make. Every run path
// entry of every program and library names a folder of its own: an absolute one, or one relative to
// the binary ($ORIGIN). The loader reads an empty entry, or one relative to nothing, as the working
// folder: a program started from a downloads folder would load a library left there, as the operator.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <elf.h>

#include <gtest/gtest.h>

namespace
{
constexpr int kToolTimeoutMs = 240000;

// Output of a program run to its end; false with the reason in `out` when it failed.
bool RunTool(const QString& program, const QStringList& arguments, QByteArray& out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(kToolTimeoutMs);
    out = process.readAll();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    {
        out.prepend((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                     QStringLiteral(" failed: ") + process.errorString() + QLatin1Char('\n'))
                        .toUtf8());
        return false;
    }
    return true;
}

// The run paths (DT_RPATH and DT_RUNPATH) of a program or shared library, read from its dynamic
// section. Objects and other files that are no linked binary give none.
struct RunPaths
{
    bool linked = false; // a program or a shared library
    QList<QByteArray> paths;
    QString error;
};

template <typename T> const T* At(const QByteArray& image, quint64 offset, quint64 count = 1)
{
    const auto size = static_cast<quint64>(image.size());
    if (offset > size || count > (size - offset) / sizeof(T))
        return nullptr;
    return reinterpret_cast<const T*>(image.constData() + offset);
}

RunPaths ReadRunPaths(const QString& file)
{
    RunPaths result;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
    {
        result.error = f.errorString();
        return result;
    }
    if (f.peek(SELFMAG) != QByteArray(ELFMAG, SELFMAG))
        return result;
    uchar* mapped = f.size() > 0 ? f.map(0, f.size()) : nullptr;
    if (!mapped)
    {
        result.error = f.errorString();
        return result;
    }
    // Only read through; the mapping goes with the file.
    const QByteArray image = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), f.size());
    const auto* header = At<Elf64_Ehdr>(image, 0);
    if (!header || header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB)
    {
        result.error = QStringLiteral("not a 64-bit little-endian ELF file");
        return result;
    }
    if (header->e_type != ET_EXEC && header->e_type != ET_DYN)
        return result;
    result.linked = true;
    if (header->e_shentsize != sizeof(Elf64_Shdr))
    {
        result.error = QStringLiteral("unexpected section header size");
        return result;
    }
    const auto* sections = At<Elf64_Shdr>(image, header->e_shoff, header->e_shnum);
    if (!sections)
    {
        result.error = QStringLiteral("section table out of the file");
        return result;
    }
    for (int i = 0; i < header->e_shnum; ++i)
    {
        const Elf64_Shdr& dynamicSection = sections[i];
        if (dynamicSection.sh_type != SHT_DYNAMIC)
            continue;
        if (dynamicSection.sh_link >= header->e_shnum)
        {
            result.error = QStringLiteral("dynamic section without a string table");
            return result;
        }
        const Elf64_Shdr& strings = sections[dynamicSection.sh_link];
        const quint64 entryCount = dynamicSection.sh_size / sizeof(Elf64_Dyn);
        const auto* entries = At<Elf64_Dyn>(image, dynamicSection.sh_offset, entryCount);
        const auto* text = At<char>(image, strings.sh_offset, strings.sh_size);
        if (!entries || !text)
        {
            result.error = QStringLiteral("dynamic section out of the file");
            return result;
        }
        for (quint64 e = 0; e < entryCount && entries[e].d_tag != DT_NULL; ++e)
        {
            if (entries[e].d_tag != DT_RPATH && entries[e].d_tag != DT_RUNPATH)
                continue;
            const quint64 at = entries[e].d_un.d_val;
            const void* end =
                at < strings.sh_size ? std::memchr(text + at, '\0', strings.sh_size - at) : nullptr;
            if (!end)
            {
                result.error = QStringLiteral("run path out of its string table");
                return result;
            }
            result.paths.append(QByteArray(text + at, static_cast<const char*>(end) - (text + at)));
        }
    }
    return result;
}

// An entry the loader resolves the same wherever the program is started from.
bool NamesAFolderOfItsOwn(const QByteArray& entry)
{
    if (entry.startsWith('/'))
        return true;
    for (const QByteArray& origin : {QByteArray("$ORIGIN"), QByteArray("${ORIGIN}")})
        if (entry.startsWith(origin))
            return entry.size() == origin.size() || entry.at(origin.size()) == '/';
    return false;
}

// Every program and shared library below root; each one whose run path leads to the working folder,
// or that cannot be read, is reported with its file name.
struct Survey
{
    QStringList binaries; // relative to root
    QStringList faults;
};

Survey SurveyBinaries(const QString& root)
{
    Survey survey;
    const QDir top(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString file = it.next();
        const RunPaths found = ReadRunPaths(file);
        if (!found.error.isEmpty())
        {
            // Other tests' scratch files come and go meanwhile.
            if (QFileInfo::exists(file))
                survey.faults.append(file + QStringLiteral(": ") + found.error);
            continue;
        }
        if (!found.linked)
            continue;
        survey.binaries.append(top.relativeFilePath(file));
        for (const QByteArray& path : found.paths)
        {
            const QList<QByteArray> entries = path.split(':');
            if (!std::all_of(entries.begin(), entries.end(), NamesAFolderOfItsOwn))
                survey.faults.append(file + QStringLiteral(": run path \"") + QString::fromUtf8(path) +
                                     QStringLiteral("\" leads to the working folder"));
        }
    }
    return survey;
}

// The survey found no fault and went through the given binaries, at least.
void ExpectNoFault(const Survey& survey, const QStringList& expected)
{
    EXPECT_TRUE(survey.faults.isEmpty()) << qPrintable(survey.faults.join(QLatin1Char('\n')));
    for (const QString& file : expected)
        EXPECT_TRUE(survey.binaries.contains(file)) << qPrintable(file);
}

// The loader itself, asked to load the program's libraries (and to stop there, before the program
// runs) from a scratch working folder, tries no file of that folder. It names the files it tries as
// it opens them: one of the working folder is not absolute.
void ExpectLoaderTriesNoFileOfTheWorkingFolder(const QString& program)
{
    ASSERT_TRUE(QFileInfo::exists(program)) << qPrintable(program);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(elsewhere.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(kToolTimeoutMs)) << qPrintable(process.errorString());
    const QByteArray log = process.readAll();
    int tried = 0;
    QList<QByteArray> inWorkingFolder;
    static constexpr char kTrying[] = "trying file=";
    for (const QByteArray& line : log.split('\n'))
    {
        const qsizetype at = line.indexOf(kTrying);
        if (at < 0)
            continue;
        ++tried;
        const QByteArray name = line.mid(at + qsizetype(sizeof kTrying) - 1);
        if (!name.startsWith('/'))
            inWorkingFolder.append(name);
    }
    EXPECT_TRUE(inWorkingFolder.isEmpty()) << qPrintable(program) << " tries:\n"
                                           << inWorkingFolder.join('\n').constData();
    // The loader looked for the program's libraries at all.
    EXPECT_GT(tried, 0) << log.constData();
}

TEST(RunPathTest, BuildMakesNoBinaryThatLoadsFromTheWorkingFolder)
{
    // The whole build folder: the runnable tree, and the tests and benchmarks beside it.
    ExpectNoFault(SurveyBinaries(QStringLiteral(VISTREL_BUILD_DIR)),
                  {QStringLiteral("run/bin/Vistrel"), QStringLiteral("run/bin/libConfigure.so.1.0.0.0"),
                   QStringLiteral("run/bin/SDK/Nauvo/libNauvo.so"),
                   QStringLiteral("run/bin/SDK/common/libsimdevice.so")});
    ExpectLoaderTriesNoFileOfTheWorkingFolder(QStringLiteral(VISTREL_RUN_DIR "/bin/Vistrel"));
}

TEST(RunPathTest, InstallationMakesNoBinaryThatLoadsFromTheWorkingFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString prefix = scratch.filePath(QStringLiteral("prefix"));
    QByteArray out;
    for (const QStringList& extra :
         {QStringList{}, QStringList{QStringLiteral("--component"), QStringLiteral("demo")}})
        ASSERT_TRUE(RunTool(QStringLiteral(VISTREL_CMAKE),
                            QStringList{QStringLiteral("--install"), QStringLiteral(VISTREL_BUILD_DIR),
                                        QStringLiteral("--prefix"), prefix} +
                                extra,
                            out))
            << out.constData();
    const QString app = QStringLiteral(VISTREL_INSTALL_APPDIR "/");
    ExpectNoFault(SurveyBinaries(prefix),
                  {app + QStringLiteral("bin/Vistrel"), app + QStringLiteral("bin/libConfigure.so.1.0.0.0"),
                   app + QStringLiteral("bin/SDK/Nauvo/libNauvo.so"),
                   app + QStringLiteral("bin/SDK/common/libsimdevice.so"),
                   QStringLiteral(VISTREL_INSTALL_LIBDIR "/libzelkcclient.so")});
    ExpectLoaderTriesNoFileOfTheWorkingFolder(prefix + QLatin1Char('/') + app +
                                              QStringLiteral("bin/Vistrel"));
}
} // namespace
