#pragma once

// The few values the program remembers between runs, in "QuillonStudent.config" beside the
// executable (or in the user's configuration folder when the program's folder is read-only,
// WriteFolders.h): the signed-in account's user information, the last device report and the
// devices chosen in the equipment check.

#include <QFile>
#include <QString>

#include <json/value.h>

#include <mutex>

class CConfigManager
{
public:
    // The process-wide store; created and loaded at the first call.
    static CConfigManager* GetInstance();

    // A store on the given file, loaded at once. The program only uses GetInstance.
    explicit CConfigManager(const QString& sFilePath);
    ~CConfigManager();
    CConfigManager(const CConfigManager&) = delete;
    CConfigManager& operator=(const CConfigManager&) = delete;

    void GetAccountInfo(QString& userInfo);
    void SetAccountInfo(const QString& userInfo);
    void GetEquipInfo(QString& id, QString& mac, int& time);
    void SetEquipInfo(const QString& id, const QString& mac, int time);
    // The media engine's id of the device chosen of a kind ("camera", "microphone", "speaker");
    // empty when none was.
    QString GetChosenDevice(const char* pKind);
    void SetChosenDevice(const char* pKind, const QString& id);

private:
    void RemoveStaleTemporaries();
    void Load();
    void Save();
    Json::Value& Member(const char* pName);
    QString ReadText(const char* pName);
    int ReadInt(const char* pName);

    QFile m_file;
    Json::Value m_root;
    // Pool threads of several managers read and write the document.
    std::mutex m_mutex;
};
