#pragma once

// One participant's tile over the lesson page: the video surface, and over it an overlay masked
// to the name tag and the status buttons. The teacher's controls (dragging, snapping, buttons that
// report commands to the page) only act when the local user is the lesson's teacher.

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <vector>

namespace vtVideoAudio
{
class IvtCommunicateObject;
}

class CQuillonClassWindow;

class CVideoView : public QWidget
{
    Q_OBJECT

public:
    CVideoView(CQuillonClassWindow* pClassWindow, int nClientType, int nRoleType, int nViewType, int nId,
               const QString& sName, bool bSelf, const QString& sClassroom, int nIndex, bool bOnline,
               bool bAudioEnable, bool bVideoEnable, bool bPenEnable, int nTrophy);
    ~CVideoView() override;

    void UpdateVideoInfo(int nIndex, bool bOnline, bool bAudioEnable, bool bVideoEnable, bool bPenEnable,
                         int nTrophy);
    // Volume 0..255 of the engine's report.
    void SetAudioLevel(int nVolume);
    // The trophy layer's cups and badges, in the lesson window's pixels. The layer is drawn into
    // the lesson window, under the tile's native windows (video surface, overlay): these leave
    // that area out and stay shown around it.
    void SetTrophyArea(const QRegion& area);

    int GetId() const { return m_nId; }
    int GetIndex() const { return m_nIndex; }
    bool GetOnline() const { return m_bOnline; }
    int GetTrophy() const { return m_nTrophy; }
    int GetClientType() const { return m_nClientType; }
    int GetRoleType() const { return m_nRoleType; }
    int GetViewType() const { return m_nViewType; }
    bool IsSelf() const { return m_bSelf; }
    bool GetAudioEnable() const { return m_bAudioEnable; }
    bool GetVideoEnable() const { return m_bVideoEnable; }
    bool GetPenEnable() const { return m_bPenEnable; }
    // Name of the picture the audio button shows ("audio0.png" ...).
    QString AudioIconName() const { return m_sAudioIcon; }
    QString PenIconName() const { return m_sPenIcon; }
    QString VideoIconName() const { return m_sVideoIcon; }
    QWidget* VideoSurface() const { return m_pVideoWidget; }
    QWidget* Overlay() const { return m_pOverlay; }
    QPushButton* TrophyButton() const { return m_pBtnTrophy; }
    QPushButton* AudioButton() const { return m_pBtnAudio; }
    QPushButton* PenButton() const { return m_pBtnPen; }
    QPushButton* VideoButton() const { return m_pBtnVideo; }
    QLabel* TrophyLabel() const { return m_pTrophyLabel; }
    QLabel* NameLabel() const { return m_pNameLabel; }
    const std::vector<QRect>& HotAreas() const { return m_hotAreas; }
    bool Is1v1() const { return m_b1v1; }

    // The tile's place in the frame (the window draws it at FrameMap().ToWindow of it).
    QRect FrameGeometry() const { return m_frameRect; }
    void PlaceAt(const QRect& frameRect);

    // The default place of a role's tile: the teacher's corner or the seat's place in the bottom row.
    static QRect DefaultRect(int nRoleType, int nIndex);

public slots:
    void ResetVideoPos();
    void SetVideoHotArea(std::vector<QRect> hotArea, bool b1v1);
    void SetVideoPos(int x, int y, int width, int height);
    void AddTrophy();
    void SetAudioEnable(bool bEnable);
    void SetPenEnable(bool bEnable);
    void SetVideoEnable(bool bEnable);
    void ReceiveSingleMsg(QString json);
    void onSetVideoPos(int x, int y, int width, int height);
    void onBtnAddTrophy();
    void onBtnSetAudioEnable();
    void onBtnSetVideoEnable();
    void onBtnSetPenEnable();
    void SendSingleMsg(QString json);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Refresh();
    void UpdateSurface();
    // The native windows' masks: their own shapes less the trophy's area over the tile.
    void ApplyTrophyArea();
    void SetAudioIcon(const QString& sName);
    static void SetButtonIcon(QPushButton* pButton, const QString& sName);
    // Sends a message of the type with the target and the given "enable" value.
    void SendEnableMessage(const char* type, bool bEnable);

    CQuillonClassWindow* m_pClassWindow;
    vtVideoAudio::IvtCommunicateObject* m_pCommunicate;
    bool m_bDragging = false;
    QRegion m_trophyArea;
    // Part of the tile under the trophy's area, in the tile's pixels.
    QRegion m_trophyCut;
    QRegion m_overlayMask;
    int m_nPressX = 0;
    int m_nPressY = 0;
    QRect m_frameRect;
    std::vector<QRect> m_hotAreas;
    bool m_b1v1 = false;
    QWidget* m_pVideoWidget = nullptr;
    QWidget* m_pOverlay = nullptr;
    QLabel* m_pNameBg = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QPushButton* m_pBtnTrophy = nullptr;
    QLabel* m_pTrophyLabel = nullptr;
    QPushButton* m_pBtnAudio = nullptr;
    QPushButton* m_pBtnPen = nullptr;
    QPushButton* m_pBtnVideo = nullptr;
    int m_nClientType;
    int m_nRoleType;
    int m_nViewType;
    QString m_sName;
    int m_nId;
    bool m_bSelf;
    QString m_sClassroom;
    int m_nIndex;
    bool m_bOnline;
    int m_nTrophy;
    bool m_bAudioEnable;
    bool m_bVideoEnable;
    bool m_bPenEnable;
    QString m_sAudioIcon;
    QString m_sPenIcon;
    QString m_sVideoIcon;
};
