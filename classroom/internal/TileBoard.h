#pragma once

// The participants' video tiles over the lesson page: made and placed from the class state,
// moved, muted and awarded by the page's messages, lit by the engine's speaker volume, with the
// notice over them while the media connection is being restored or the network is poor. GUI thread.

#include <QRegion>
#include <QString>
#include <QVariantList>

#include <vector>

class CQuillonClassWindow;
class CTrophyWidget;
class CVideoView;
class QLabel;

class CTileBoard
{
public:
    // The tiles are children of pWindow; awards play on pTrophy.
    CTileBoard(CQuillonClassWindow* pWindow, CTrophyWidget* pTrophy);
    ~CTileBoard();
    CTileBoard(const CTileBoard&) = delete;
    CTileBoard& operator=(const CTileBoard&) = delete;

    CVideoView* TeacherTile() const { return m_pTeacherView; }
    const std::vector<CVideoView*>& StudentTilesA() const { return m_listStudentA; }
    const std::vector<CVideoView*>& StudentTilesB() const { return m_listStudentB; }
    CVideoView* OwnTileA() const { return m_pSelfViewA; }
    CVideoView* OwnTileB() const { return m_pSelfViewB; }
    // The notice of a lost connection or a poor network; null until first needed.
    QLabel* ConnectionNotice() const { return m_pConnectionNotice; }
    static QString ConnectionNoticeText();
    static QString PoorNetworkNoticeText();

    // Also takes the notice away: it belongs to the lesson.
    void Clear();
    // The trophy layer's cups and badges, in the window's pixels: the tiles leave room for them.
    void SetTrophyArea(const QRegion& area);
    // Makes or refreshes the tiles from the stored class information and state texts; a text
    // that does not parse leaves them as they are.
    void ApplyClassState(const QString& sClassInfo, const QString& sClassState);
    // The seat arrays of the trophy layer from list A (all 0 with five or more tiles).
    void FillTrophySeats(int sitPos[4], int trophyCounts[4]) const;

    void AddAllTrophy();
    void SetAllAudioEnable(const QVariantList& arguments);
    void ResetAllVideoPos();
    void SetAllVideoHotArea(const QVariantList& arguments);
    void ReceiveSingleMsg(const QVariantList& arguments);
    // The engine's volume report (EngineVolumePayload).
    void ApplyVolume(const void* payload);
    // The media connection was lost (true) or is back (false).
    void SetConnectionLost(bool bLost);
    // The engine's last-mile quality (EngineQualityPayload).
    void ApplyLastmileQuality(const void* payload);

private:
    static CVideoView* FindStudentTile(const std::vector<CVideoView*>& list, int nId);
    void AwardSeat(CVideoView* pMovable);
    void ShowConnectionNotice();

    CQuillonClassWindow* m_pWindow;
    CTrophyWidget* m_pTrophyWidget;
    QRegion m_trophyArea;
    bool m_bConnectionLost = false;
    int m_nLastmileQuality = 0; // unknown before the first measurement
    QLabel* m_pConnectionNotice = nullptr;
    CVideoView* m_pSelfViewA = nullptr;
    CVideoView* m_pSelfViewB = nullptr;
    CVideoView* m_pTeacherView = nullptr;
    std::vector<CVideoView*> m_listStudentA;
    std::vector<CVideoView*> m_listStudentB;
};
