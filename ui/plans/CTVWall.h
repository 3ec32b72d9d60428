// The scrollable canvas of the TV wall page: the monitor panel inside a resizable frame, the map of
// which decoder each monitor shows, and the wall's layout file TVWall.xml. The decoders on the wall
// are handed to the data store on every load and save, where the alarm linkage reads them.
#pragma once

#include "data/LeftOutXml.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSet>
#include <QSize>
#include <QString>

#include <utility>

class CGridPanel;
class CGridPanelItem;
class FormResizer;
class TiXmlDocument;

class CTVWall : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;
    // The widest and highest wall, in pixels: twice as wide as a row of the most monitors a wall
    // holds, each of the smallest size a monitor is drawn in; far above any real wall.
    static constexpr int kMaxSide = 32000;
    // Bounds of TVWall.xml, checked before it is parsed: a monitor is one element of 5 attributes
    // and about 90 bytes, so 16 nodes and 4 KiB for each of the most monitors a wall holds (256)
    // leave room for hand edits. A file past them is kept aside unread, as one that does not parse.
    static constexpr qint64 kFileBytes = qint64(256) * 4096;
    static constexpr qint64 kFileNodes = 256 * 16;

    explicit CTVWall(QWidget* parent = nullptr);
    ~CTVWall() override;

    // Reads the document onto the wall; 0, -1 without TVWALL, -401 for a missing attribute, -2 when
    // called again while a read is under way (from an event handed over during that read), -3 with
    // nothing changed for more monitors than a wall holds (CGridPanel::kMaxMonitors), -4 with
    // nothing changed for a wall wider or higher than kMaxSide.
    int ParseXml(const TiXmlDocument& doc);
    static constexpr int kTooManyMonitors = -3;
    static constexpr int kTooLarge = -4;
    // Tells the operator that a layout was not loaded (loading) or a monitor not added for the bound.
    static void WarnTooManyMonitors(bool loading);
    // Writes the wall into an empty document; 0.
    int BuildXml(TiXmlDocument& doc) const;
    // True when the last savetoXML wrote the file.
    bool LastSaveOk() const { return m_lastSaveOk; }
    // Takes every monitor off the wall and gives it its default size (before a reload).
    void Clear();

    CGridPanel* Panel() const { return m_panel; }
    FormResizer* Resizer() const { return m_resizer; }
    const QMap<quint32, CGridPanelItem*>& DecoderMap() const { return m_decoders; }
    // A monitor leaving the wall gives its decoder back; nothing while the wall itself goes.
    void ForgetMonitor(quint32 devId, const CGridPanelItem* item);

signals:
    void channelFocused(int devId, int index);
    void screenNumChanged(ulong devId, int screens);

public slots:
    void loadFromXML(QString path);
    void savetoXML(QString path);
    void changeEditMode(bool edit);
    void setShowMessage(QString text, int devId, int index);
    void onDecoderSeted(ulong newId, ulong oldId, CGridPanelItem* item);
    void changeScreenNum(ulong devId, int division);
    void changeScreenNum(ulong devId);
    void saveDecoderSetting();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CGridPanel* m_panel = nullptr;
    FormResizer* m_resizer = nullptr;
    QMap<quint32, CGridPanelItem*> m_decoders; // decoder id -> the one monitor showing it
    bool m_closing = false;
    bool m_lastSaveOk = false;
    bool m_parsing = false;
    // An element of the file read, in the file's order: a save writes each in its place, as it was
    // read while its monitor is as it was placed (or, left off the wall, always), so that what the
    // file held and the wall does not show stays in it.
    struct ReadElement
    {
        // An element left off the wall, or one no monitor is read from.
        explicit ReadElement(QByteArray read) : text(std::move(read)) {}
        ReadElement(QByteArray read, CGridPanelItem* item, const QRect& placedAt, quint32 bound,
                    int screenCount, quint32 devId, long long number);
        QByteArray text;                  // the element as read
        bool placed = false;              // a monitor was placed from it
        QPointer<CGridPanelItem> monitor; // that monitor, until it is taken off the wall
        QRect rect;                       // where it was placed
        quint32 device = 0;               // the decoder it was bound to, 0 for none
        int screens = 1;                  // its screen count once placed
        quint32 named = 0;                // the DEVID it names
        long long index = -1;             // its INDEX, -1 without one
        LeftOutXml::NotRead notRead;      // what it holds beyond what is read, for a moved monitor
    };
    // Writes the element as it was read when its monitor still is as it was placed, and a reload
    // would bind the same decoder to it; claimed holds the decoders named before in the file.
    bool WritesAsRead(const ReadElement& read, const QRect& rect, const QSet<quint32>& claimed) const;

    QList<ReadElement> m_read;
    // TVWALL's attributes as read, and the size the wall took from them.
    QList<QPair<QByteArray, QByteArray>> m_rootAttributes;
    QSize m_readSize;
    QByteArray m_loadingPath; // the file loadFromXML reads, named when a monitor is left out
};

namespace TVWallSupport
{
// The division the store knows for a decoder: 1 or 4 while it is online, else 0.
int KnownDivision(ulong devId);
// True for an existing device of the decoder type.
bool IsDecoder(ulong devId);
constexpr int kDecoderType = 4;
} // namespace TVWallSupport
