// The device tree file as a whole: loading, the id counter, saving and the writer thread, and the
// document's top-level sections.
#include "XMLDeviceInfo.h"

#include "IdCounter.h"
#include "LeftOutXml.h"
#include "XMLDeviceElements.h"
#include "XmlFile.h"
#include "core/LeftOutEntries.h"
#include "core/OutsideFile.h"
#include "core/ShownText.h"
#include "core/TextField.h"
#include "core/TsanAnnotations.h"
#include "core/UnreadFiles.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <cstring>
#include <functional>
#include <tinyxml.h>

using namespace XmlFile;
using namespace XmlDeviceElements;

namespace
{
// Passes of every writer since the last writer save; one counter for the process, as the
// periodic save has always counted.
std::atomic<int> g_writerPasses{0};
constexpr int kPassesPerSave = 30;
constexpr int kPassMs = 1000;
} // namespace

XMLDeviceInfo::XMLDeviceInfo() = default;

XMLDeviceInfo::~XMLDeviceInfo()
{
    StopSaveThread();
}

bool XMLDeviceInfo::SetFilePath(const char* path)
{
    if (!PathFits(path))
        return false;
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_path, sizeof m_path, path);
    return true;
}

QByteArray XMLDeviceInfo::FilePath() const
{
    QMutexLocker lock(&m_mutex);
    return QByteArray::fromStdString(FieldText(m_path));
}

int XMLDeviceInfo::Load(const char* path)
{
    if (!path)
        return kBadArgument;
    if (!PathFits(path))
        return kBadArgument;
    QMutexLocker lock(&m_mutex);
    CopyTextField(m_path, sizeof m_path, path);
    if (!m_doc)
        m_doc = std::make_unique<TiXmlDocument>();
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    int rc = XmlFile::Load(*m_doc, m_path, kDeviceTree);
    // The index counts the tree's channels as it is built.
    rebuildIndexesLocked();
    if (rc == kOk && m_treeChannels > kMaxChannelsPerTree)
    {
        qCWarning(lcData) << m_path << "holds more channels than a device tree may (" << kMaxChannelsPerTree
                          << ")";
        m_doc->Clear();
        clearIndexesLocked();
        OutsideFile::KeepAside(QString::fromUtf8(m_path), KeptAsideFiles::Reason::PastChannelBound);
        rc = kFileError;
    }
    m_loaded = rc == kOk;
    m_idCounter = rc == kOk ? firstFreeIdLocked() : 1;
    if (rc == kOk)
        noteIdsPastFieldsLocked();
    return rc;
}

void XMLDeviceInfo::noteIdsPastFieldsLocked() const
{
    const QString path = QString::fromUtf8(m_path);
    const auto note = [&path](const TiXmlElement* e, const QString& reason)
    { LeftOutEntries::Note(path, LeftOutXml::Describe(e) + QStringLiteral(" - ") + reason); };
    if (const TiXmlElement* g = topLevel("GlobalID"))
    {
        // Read as missing: the counter starts above the stored ids.
        if (const QString reason = LeftOutXml::FirstPastField(g, {"ID"}); !reason.isEmpty())
            note(g, reason);
    }
    // A group past its field hides the groups it holds; they are not told one by one.
    std::function<void(const TiXmlElement*)> orgs = [&](const TiXmlElement* parent)
    {
        for (const TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            const QString reason = LeftOutXml::FirstPastField(e, {"ID", "OrgID"});
            if (reason.isEmpty())
                orgs(e);
            else
                note(e, reason);
        }
    };
    orgs(topLevel("OrgInfo"));
    const TiXmlElement* devices = topLevel("DeviceInfo");
    for (const TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
    {
        const QString reason = devicePastField(e, m_fullMode);
        if (reason.isEmpty())
            continue;
        // Named as every device is told, by its name or address: its other attributes hold its
        // password.
        LeftOutEntries::Note(
            path, QStringLiteral("%1 (ID %2): %3")
                      .arg(ShownText::Value(ToldName(e)), ShownText::Value(e->Attribute("ID")), reason));
    }
    const TiXmlElement* videos = topLevel("VideoChannelInfo");
    for (const TiXmlElement* e = videos ? videos->FirstChildElement("Video") : nullptr; e;
         e = e->NextSiblingElement("Video"))
    {
        if (const QString reason = LeftOutXml::FirstPastField(e, {"ID", "ChannelNo", "OrgID"});
            !reason.isEmpty())
            note(e, reason);
    }
}

qint32 XMLDeviceInfo::firstFreeIdLocked() const
{
    // Ids are never given twice: the counter starts above every stored group and device, whatever
    // "GlobalID" says (it may be missing, lower, or edited by hand).
    qint32 highest = 0;
    std::function<void(const TiXmlElement*)> orgs = [&](const TiXmlElement* parent)
    {
        for (const TiXmlElement* e = parent ? parent->FirstChildElement("Org") : nullptr; e;
             e = e->NextSiblingElement("Org"))
        {
            qint32 id = 0;
            if (readId(e, "ID", id) == kOk)
                highest = qMax(highest, id);
            orgs(e);
        }
    };
    orgs(topLevel("OrgInfo"));
    const TiXmlElement* devices = topLevel("DeviceInfo");
    for (const TiXmlElement* e = devices ? devices->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device"))
    {
        qint32 id = 0;
        if (readId(e, "ID", id) == kOk)
            highest = qMax(highest, id);
    }
    qint32 stored = 0;
    if (const TiXmlElement* g = topLevel("GlobalID"))
        readId(g, "ID", stored);
    return IdCounter::FirstFree(stored, highest);
}

bool XMLDeviceInfo::takeIdLocked(qint32& id)
{
    if (id != 0)
        return true;
    if (!IdCounter::Take(m_idCounter, id))
    {
        qCWarning(lcData) << "no id left to give in" << m_path;
        return false;
    }
    return true;
}

int XMLDeviceInfo::Save()
{
    QMutexLocker lock(&m_mutex);
    return saveLocked();
}

int XMLDeviceInfo::saveLocked()
{
    if (m_path[0] == '\0' || !m_doc)
        return kBadArgument;
    // A file this run could not read holds what nobody has seen: the close's save of a tree left as
    // the load found it (empty) has nothing of the operator's to keep, and the file stays as it is.
    if (!m_changed && UnreadFiles::Of(QString::fromUtf8(m_path)))
        return kOk;
    // Device passwords are stored in clear: owner only.
    const int rc = XmlFile::Save(*m_doc, m_path, true);
    if (rc == kOk)
    {
        m_changed = false;
        m_saveSoon = false;
    }
    return rc;
}

void XMLDeviceInfo::SetFullMode(bool full)
{
    QMutexLocker lock(&m_mutex);
    if (m_fullMode.exchange(full) != full)
    {
        // The mode decides what a device reads as: the values are keyed again when asked.
        m_valueIndex.clear();
        m_valueKinds = 0;
    }
}

void XMLDeviceInfo::SaveSoon()
{
    m_saveSoon = true;
    noteChanged();
    qCDebug(lcData, "SaveSoon XMLDevinfo change the m_bInfoChange=true");
}

void XMLDeviceInfo::StartSaveThread()
{
    if (isRunning())
        return;
    m_stop = false;
    setObjectName(QStringLiteral("data.xml writer"));
    start(QThread::InheritPriority);
}

int XMLDeviceInfo::StopSaveThread()
{
    {
        QMutexLocker lock(&m_sleepMutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    while (isRunning() && !wait(QDeadlineTimer(10000)))
        qCWarning(lcData) << "device file writer still busy, waiting";
    return 0;
}

void XMLDeviceInfo::Close()
{
    QMutexLocker lock(&m_mutex);
    if (!m_doc)
        return;
    m_doc->Clear();
    clearIndexesLocked();
    m_loaded = false;
    m_deviceWalk = Walk{};
    structureChanged();
}

void XMLDeviceInfo::ResetToSkeleton()
{
    QMutexLocker lock(&m_mutex);
    m_doc.reset();
    clearIndexesLocked();
    ensureDocument(true);
    ensureTopLevel("DeviceInfo");
    m_loaded = false;
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    noteChanged();
}

int XMLDeviceInfo::CopyFrom(const XMLDeviceInfo& other)
{
    if (&other == this)
        return 0;
    std::unique_ptr<TiXmlDocument> doc;
    char path[sizeof m_path] = {};
    int counter = 1;
    bool loaded = false;
    bool changed = false;
    bool saveSoon = false;
    {
        QMutexLocker lock(&other.m_mutex);
        if (other.m_doc)
            doc = std::make_unique<TiXmlDocument>(*other.m_doc);
        std::memcpy(path, other.m_path, sizeof path);
        counter = other.m_idCounter;
        loaded = other.m_loaded;
        changed = other.m_changed;
        saveSoon = other.m_saveSoon;
    }
    QMutexLocker lock(&m_mutex);
    m_doc = std::move(doc);
    rebuildIndexesLocked();
    std::memcpy(m_path, path, sizeof m_path);
    m_idCounter = counter;
    m_loaded = loaded;
    m_saveSoon = saveSoon;
    if (changed)
        noteChanged();
    else
        m_changed = false;
    m_deviceWalk = Walk{};
    m_orgWalk = Walk{};
    structureChanged();
    return 0;
}

int XMLDeviceInfo::GetGlobalID(int& out)
{
    QMutexLocker lock(&m_mutex);
    TiXmlElement* g = topLevel("GlobalID");
    if (!g)
        return -1;
    qint32 v = 0;
    if (const int rc = readId(g, "ID", v); rc != kOk)
        return rc;
    // The counter found at loading is never lowered to what the file says.
    m_idCounter = qMax(m_idCounter, v);
    out = m_idCounter;
    return 0;
}

int XMLDeviceInfo::IdCounter() const
{
    QMutexLocker lock(&m_mutex);
    return m_idCounter;
}

void XMLDeviceInfo::ensureDocument(bool withGlobalId)
{
    if (m_doc)
        return;
    m_doc = std::make_unique<TiXmlDocument>();
    AddDeclaration(*m_doc);
    if (withGlobalId)
    {
        auto* g = new TiXmlElement("GlobalID");
        WriteInt(g, "ID", m_idCounter);
        m_doc->LinkEndChild(g);
    }
}

TiXmlElement* XMLDeviceInfo::topLevel(const char* name) const
{
    return m_doc ? m_doc->FirstChildElement(name) : nullptr;
}

TiXmlElement* XMLDeviceInfo::ensureTopLevel(const char* name)
{
    TiXmlElement* e = topLevel(name);
    if (e)
        return e;
    if (!topLevel("GlobalID") && std::strcmp(name, "VideoChannelInfo") != 0)
    {
        auto* g = new TiXmlElement("GlobalID");
        WriteInt(g, "ID", m_idCounter);
        m_doc->LinkEndChild(g);
    }
    e = new TiXmlElement(name);
    m_doc->LinkEndChild(e);
    return e;
}

void XMLDeviceInfo::setGlobalIdLocked()
{
    TiXmlElement* g = topLevel("GlobalID");
    if (!g)
    {
        g = new TiXmlElement("GlobalID");
        m_doc->LinkEndChild(g);
    }
    WriteInt(g, "ID", m_idCounter);
}

TiXmlElement* XMLDeviceInfo::nthChild(const char* section, const char* name, int index) const
{
    TiXmlElement* s = topLevel(section);
    TiXmlElement* e = s ? s->FirstChildElement(name) : nullptr;
    for (int i = 0; e && i < index; ++i)
        e = e->NextSiblingElement(name);
    return e;
}

TiXmlElement* XMLDeviceInfo::walkStep(Walk& walk, const char* section, const char* name)
{
    const bool hop = walk.last && walk.structure == m_structure && std::strcmp(walk.name, name) == 0;
    TiXmlElement* e = hop ? walk.last->NextSiblingElement(name) : nthChild(section, name, walk.index);
    if (!e)
    {
        walk.last = nullptr;
        return nullptr;
    }
    walk.last = e;
    walk.name = name;
    walk.structure = m_structure;
    ++walk.index;
    return e;
}

std::string XMLDeviceInfo::DocumentText() const
{
    QMutexLocker lock(&m_mutex);
    return m_doc ? XmlFile::ToText(*m_doc) : std::string();
}

void XMLDeviceInfo::ResetWriterPasses()
{
    g_writerPasses = 0;
}

int XMLDeviceInfo::SaveCheck()
{
    if (!m_changed)
        return 1;
    if (m_saveSoon)
    {
        g_writerPasses = 0;
        const int rc = Save();
        qCDebug(lcData, "XMLDeviceInfo saveFile----%d", rc);
        // A disk that refuses the file is not asked again every second: the text is kept and tried
        // again by the client's retry, and the document, still changed, by the periodic save.
        if (rc != kOk)
            m_saveSoon = false;
        return 1;
    }
    if (++g_writerPasses >= kPassesPerSave)
    {
        g_writerPasses = 0;
        const int rc = Save();
        qCDebug(lcData, "XMLDeviceInfo saveFile----%d", rc);
        return rc;
    }
    return 1;
}

void XMLDeviceInfo::noteChanged()
{
    if (m_changed.exchange(true))
        return; // the writer already makes its passes
    QMutexLocker lock(&m_sleepMutex);
    m_wake.wakeAll();
}

void XMLDeviceInfo::run()
{
    const ThreadEndMark endMark(this);
    const auto stopAsked = [this] { return m_stop.load(); };
    while (!m_stop)
    {
        {
            QMutexLocker lock(&m_sleepMutex);
            // An unchanged document has nothing to write: no pass falls due until it changes.
            while (!m_stop && !m_changed)
                WaitCounted(
                    m_wake, m_sleepMutex, QDeadlineTimer(WakeCount::kRestWaitMs),
                    [this] { return m_stop.load() || m_changed.load(); }, m_wakes);
            // A change is written by the pass that follows it a second later (at once when it asked
            // to be saved soon, else after the passes of the periodic save), so that a burst of
            // changes makes one write.
            if (!m_stop)
                WaitCounted(m_wake, m_sleepMutex, QDeadlineTimer(kPassMs), stopAsked, m_wakes);
        }
        if (!m_stop)
            SaveCheck();
    }
}
