// The window that lists the files found by the last record search, on a device or on the local
// disk: one row per file with its span, size and Play and Download links, check boxes for
// playing or queueing several at once, and the condition of the search above. It keeps its own
// copy of the rows' files, so they stay valid whatever happens to the search's stored results.
// GUI thread only.
#pragma once

#include "ui/playback/PlaybackTypes.h"
#include "widgets/CNameLabel.h"
#include "widgets/CTitleDialog.h"

#include <QDateTime>
#include <QList>
#include <QString>

class CPictureButton;
class CSplitter;
class QFrame;
class QLabel;
class QScrollArea;
class QTableWidget;

class CSearchResultFrame : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CSearchResultFrame(QWidget* parent = nullptr);
    ~CSearchResultFrame() override;

    // 0 the device search, 1 the local search: which remembered condition and rows are shown.
    void SetSource(int source);
    int Source() const { return m_source; }
    // The file behind a row, or null.
    const Record_File_Info* EntryOfRow(int row) const;
    bool IsMultiChannel() const { return m_multi; }

    QLabel* m_lbSearch = nullptr;
    QLabel* m_lbSearchSource = nullptr;
    QLabel* m_lbSource = nullptr;
    QLabel* m_lbSearchChn = nullptr;
    CNameLabel* m_lbChannel = nullptr;
    QLabel* m_lbSearchTime = nullptr;
    QLabel* m_lbTime = nullptr;
    CPictureButton* m_btnSelAll = nullptr;
    CPictureButton* m_btnPlayAll = nullptr;
    CPictureButton* m_btnDownLoad = nullptr;
    QFrame* line = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* bottom = nullptr;
    CSplitter* m_splitter = nullptr;
    QLabel* m_headerNO = nullptr;
    QLabel* m_headerFile = nullptr;
    QLabel* m_headerPlay = nullptr;
    QTableWidget* m_tableWidget = nullptr;

signals:
    void sig_startfilePlayback(Series_Play_Info_t series);
    void sig_ShowDevQueryResult();

public slots:
    void slot_onSearched(long deviceId, int channel, QString range, int source);
    void slot_onSelectAll(bool checked);
    void slot_onTableCellClick(int row, int column);
    void slot_onMultiChecked(bool on);
    void slot_InsertRecords(RZ_Record_Result_Info result);
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end, int queryId);
    void slot_btnPlay(int row);
    void slot_btnDown(int row);
    void slot_PlayAll();
    void slot_DownAll();
    void slot_ClearResult();
    void resizeHeader(int pos, int index);
    void resizeHeader(QList<int>& sizes, bool sizeInner = false);

private:
    void BuildForm();
    void Retranslate();
    void FillRows(const QVector<Record_File_Info>& entries);
    void ClearRows();
    // The rows a play or download acts on: the row itself, or every checked row for -1.
    QList<int> RowsFor(int row) const;
    void PlayRecordFiles(int row);
    void ShowPictures(int row);
    bool MayDownload(const Record_File_Info& entry) const;

    bool m_multi = false;
    int m_source = 0;
    QString m_localChannelText;
    QString m_localRangeText;
    QString m_deviceChannelText;
    QString m_deviceRangeText;
    QVector<Record_File_Info> m_localResult; // the last local result, the frame's own copy
    QVector<Record_File_Info> m_rows;        // the files of the rows shown, row i at index i
};
