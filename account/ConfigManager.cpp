#include "ConfigManager.h"

#include "JsonParse.h"
#include "JsonText.h"
#include "Log.h"
#include "WriteFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace
{
const char* const kUserInfo = "userinfo";
const char* const kEquipId = "equip_id";
const char* const kEquipMac = "equip_mac";
const char* const kEquipTime = "equip_time";
} // namespace

CConfigManager* CConfigManager::GetInstance()
{
    static CConfigManager instance(CurrentWriteFolders().storeFile);
    return &instance;
}

CConfigManager::CConfigManager(const QString& sFilePath) : m_file(sFilePath)
{
    RemoveStaleTemporaries();
    Load();
}

CConfigManager::~CConfigManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Save();
}

void CConfigManager::GetAccountInfo(QString& userInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    userInfo = ReadText(kUserInfo);
    QLOG(2) << "CConfigManager::GetAccountInfo  sUserInfo:";
}

void CConfigManager::SetAccountInfo(const QString& userInfo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Member(kUserInfo) = userInfo.toUtf8().toStdString();
    Save();
}

void CConfigManager::GetEquipInfo(QString& id, QString& mac, int& time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    id = ReadText(kEquipId);
    mac = ReadText(kEquipMac);
    time = ReadInt(kEquipTime);
}

void CConfigManager::SetEquipInfo(const QString& id, const QString& mac, int time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Member(kEquipId) = id.toUtf8().toStdString();
    Member(kEquipMac) = mac.toUtf8().toStdString();
    Member(kEquipTime) = time;
    Save();
}

QString CConfigManager::GetChosenDevice(const char* pKind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ReadText((std::string("device_") + pKind).c_str());
}

void CConfigManager::SetChosenDevice(const char* pKind, const QString& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Member((std::string("device_") + pKind).c_str()) = id.toUtf8().toStdString();
    Save();
}

void CConfigManager::Load()
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        return;
    }
    // Read as UTF-8 text: a broken sequence becomes U+FFFD here, so every string of the document
    // is valid UTF-8 and is written back as it was read.
    const QByteArray text = QString::fromUtf8(m_file.readAll()).toUtf8();
    m_file.close();
    Json::Value parsed;
    // Only an object can hold the members; any other document counts as unreadable.
    if (CommonJson::Parse(text.toStdString(), parsed) && parsed.isObject())
    {
        m_root.swap(parsed);
    }
}

void CConfigManager::RemoveStaleTemporaries()
{
    // A save killed between writing and renaming leaves its temporary beside the store, holding
    // the user information. The saver names it after the store plus "." and six random letters.
    const QFileInfo store(m_file.fileName());
    const QRegularExpression temporary(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(store.fileName()) + "\\.[A-Za-z]{6}"));
    const QDir folder = store.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks))
    {
        if (temporary.match(name).hasMatch())
        {
            QFile::remove(folder.filePath(name));
        }
    }
}

void CConfigManager::Save()
{
    // Written beside the old file and renamed over it, so a crash never leaves half a document;
    // the user information is a credential, so only the owner may read it.
    QSaveFile file(m_file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    {
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = AccountJson::StyledText(m_root);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    {
        file.cancelWriting();
    }
    file.commit();
}

Json::Value& CConfigManager::Member(const char* pName)
{
    if (!m_root.isObject())
    {
        m_root = Json::Value(Json::objectValue);
    }
    // A missing member is added as null, so the next save writes it.
    return m_root[pName];
}

QString CConfigManager::ReadText(const char* pName)
{
    const Json::Value& value = Member(pName);
    if (value.isNull() || !value.isConvertibleTo(Json::stringValue))
    {
        return QString();
    }
    return QString::fromStdString(value.asString());
}

int CConfigManager::ReadInt(const char* pName)
{
    const Json::Value& value = Member(pName);
    if (value.isNull() || !value.isConvertibleTo(Json::intValue))
    {
        return 0;
    }
    return value.asInt();
}
