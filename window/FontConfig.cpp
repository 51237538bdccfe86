#include "FontConfig.h"

#include "FontInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <tinyxml.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
QString Attribute(const TiXmlElement* pElement, const char* szName)
{
    const char* szValue = pElement->Attribute(szName);
    return szValue ? QString::fromUtf8(szValue) : QString();
}

// Absent, empty or unparsable values leave the default.
bool ParseInt(const QString& sValue, int& nValue)
{
    bool bOk = false;
    const int nParsed = sValue.toInt(&bOk, 10);
    if (bOk)
    {
        nValue = nParsed;
    }
    return bOk;
}

bool ParseDouble(const QString& sValue, double& dValue)
{
    bool bOk = false;
    const double dParsed = sValue.toDouble(&bOk);
    if (bOk)
    {
        dValue = dParsed;
    }
    return bOk;
}

bool IsTrue(const TiXmlElement* pItem, const char* szName)
{
    return Attribute(pItem, szName) == QLatin1String("true");
}

void ApplyAttributes(const TiXmlElement* pItem, FontInfo* pInfo)
{
    QString sValue = Attribute(pItem, "family");
    if (!sValue.isEmpty())
    {
        pInfo->setFamily(sValue);
    }
    sValue = Attribute(pItem, "color");
    if (!sValue.isEmpty())
    {
        pInfo->setColor(sValue);
    }
    if (IsTrue(pItem, "bold"))
    {
        pInfo->setBold(true);
    }
    if (IsTrue(pItem, "italic"))
    {
        pInfo->setItalic(true);
    }
    if (IsTrue(pItem, "underline"))
    {
        pInfo->setUnderline(true);
    }
    double dNumber = 0.0;
    // Truncated to an integer; a size no integer holds counts as unparsable.
    if (ParseDouble(Attribute(pItem, "pointSize"), dNumber) && std::isfinite(dNumber) &&
        std::fabs(dNumber) < static_cast<double>(std::numeric_limits<int>::max()))
    {
        pInfo->setPointSize(static_cast<int>(dNumber));
    }
    int nNumber = 0;
    if (ParseInt(Attribute(pItem, "pixelSize"), nNumber))
    {
        pInfo->setPixelSize(nNumber);
    }
    if (ParseInt(Attribute(pItem, "weight"), nNumber))
    {
        pInfo->setWeight(nNumber);
    }
    sValue = Attribute(pItem, "overline");
    if (!sValue.isEmpty())
    {
        pInfo->setOverline(sValue == QLatin1String("true"));
    }
    sValue = Attribute(pItem, "strikeout");
    if (!sValue.isEmpty())
    {
        pInfo->setStrikeout(sValue == QLatin1String("true"));
    }
    if (ParseInt(Attribute(pItem, "capitalization"), nNumber))
    {
        pInfo->setCapitalization(nNumber);
    }
    if (ParseDouble(Attribute(pItem, "letterSpacing"), dNumber))
    {
        pInfo->setLetterSpacing(dNumber);
    }
    if (ParseDouble(Attribute(pItem, "wordSpacing"), dNumber))
    {
        pInfo->setWordSpacing(dNumber);
    }
}

#ifdef Q_OS_UNIX
// The kernel maps a file's page cache in huge pages (2 MB each) wherever a mapping's addresses
// line up with the file's offsets at that size; FreeType's own mapping of the file does, so each
// glyph drawn would make its whole 2 MB neighbourhood resident. One page off that alignment only
// the pages read (and a few around them) are. Null when the file cannot be mapped.
QByteArray MapOffHugePages(const QString& sPath)
{
    const size_t kHugePage = size_t(2) << 20;
    const int fd = ::open(QFile::encodeName(sPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return QByteArray();
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0 || info.st_size > std::numeric_limits<int>::max())
    {
        ::close(fd);
        return QByteArray();
    }
    const size_t nLength = size_t(info.st_size);
    const size_t nPage = size_t(::sysconf(_SC_PAGESIZE));
    const size_t nReserved = nLength + 2 * kHugePage;
    void* pReserved =
        ::mmap(nullptr, nReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pReserved == MAP_FAILED)
    {
        ::close(fd);
        return QByteArray();
    }
    const uintptr_t nStart = reinterpret_cast<uintptr_t>(pReserved);
    const uintptr_t nBase = ((nStart + kHugePage - 1) & ~uintptr_t(kHugePage - 1)) + nPage;
    void* pMapped =
        ::mmap(reinterpret_cast<void*>(nBase), nLength, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
    ::close(fd);
    if (pMapped == MAP_FAILED)
    {
        ::munmap(pReserved, nReserved);
        return QByteArray();
    }
    // Give back the reservation around the file.
    const uintptr_t nEnd = nBase + (nLength + nPage - 1) / nPage * nPage;
    ::munmap(pReserved, nBase - nStart);
    if (nStart + nReserved > nEnd)
    {
        ::munmap(reinterpret_cast<void*>(nEnd), nStart + nReserved - nEnd);
    }
    // Fonts stay registered until the process ends, so the mapping is never released.
    return QByteArray::fromRawData(static_cast<const char*>(pMapped), int(nLength));
}
#endif
} // namespace

int CFontConfig::RegisterFontFile(const QString& sPath)
{
#ifdef Q_OS_UNIX
    const QByteArray baMapped = MapOffHugePages(sPath);
    if (!baMapped.isEmpty())
    {
        return QFontDatabase::addApplicationFontFromData(baMapped);
    }
#endif
    return QFontDatabase::addApplicationFont(sPath);
}

CFontConfig::CFontConfig(const QString& sTablePath)
{
    Load(sTablePath);
}

void CFontConfig::Load(const QString& sTablePath)
{
    m_mapFonts.clear();
    if (!QFile::exists(sTablePath))
    {
        return;
    }
    QFile file(sTablePath);
    if (!file.open(QIODevice::ReadOnly))
    {
        return;
    }
    LoadFromText(file.readAll());
}

void CFontConfig::LoadFromText(const QByteArray& baXml)
{
    m_mapFonts.clear();
    // TinyXML steps over a whole UTF-8 sequence from its lead byte, so a text cut inside one
    // would make it read past the terminator: pad with enough of them.
    std::string sText(baXml.constData(), static_cast<size_t>(baXml.size()));
    sText.append(4, '\0');
    TiXmlDocument doc;
    doc.Parse(sText.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error())
    {
        return;
    }
    const TiXmlElement* pRoot = doc.FirstChildElement("Root");
    if (!pRoot)
    {
        return;
    }
    // Every sibling after the first "Group" counts as a group, whatever its name.
    for (const TiXmlElement* pGroup = pRoot->FirstChildElement("Group"); pGroup;
         pGroup = pGroup->NextSiblingElement())
    {
        const QString sPath = Attribute(pGroup, "path");
        for (const TiXmlElement* pItem = pGroup->FirstChildElement(); pItem;
             pItem = pItem->NextSiblingElement())
        {
            const QString sName = Attribute(pItem, "name");
            if (sName.isEmpty())
            {
                continue;
            }
            auto* pInfo = new FontInfo(this);
            ApplyAttributes(pItem, pInfo);
            // A repeated key is taken over by the later entry; the earlier one stays a child.
            m_mapFonts.insert(sPath + QLatin1Char('_') + sName, pInfo);
        }
    }
}

FontInfo* CFontConfig::getFontInfo(QString name)
{
    return m_mapFonts.value(name, nullptr);
}

void CFontConfig::InstallFamilySubstitutions()
{
    static bool s_bInstalled = false;
    if (s_bInstalled)
    {
        return;
    }
    s_bInstalled = true;

    // The interface font is the Medium face; prefer the family names that select it.
    const QStringList listPreferred = {
        QStringLiteral("Source Han Sans SC Medium"), QStringLiteral("Noto Sans CJK SC Medium"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("Noto Sans CJK SC")};
    QFontDatabase database;
    QStringList listTargets;
    for (const QString& sFamily : listPreferred)
    {
        if (database.hasFamily(sFamily))
        {
            listTargets << sFamily;
        }
    }
    // Start-up registers the file beside the program; register it here only when nothing did.
    if (listTargets.isEmpty())
    {
        const QString sFontFile =
            QCoreApplication::applicationDirPath() + QStringLiteral("/font/SourceHanSans-Medium.otf");
        const int nFontId = QFile::exists(sFontFile) ? RegisterFontFile(sFontFile) : -1;
        if (nFontId >= 0)
        {
            listTargets = QFontDatabase::applicationFontFamilies(nFontId);
        }
    }
    if (listTargets.isEmpty())
    {
        return;
    }
    const QStringList listAliases = {QStringLiteral("Source Han Sans Medium"),
                                     QStringLiteral("Source Han Sans"), QStringLiteral("宋体"),
                                     QStringLiteral("SimSun")};
    for (const QString& sAlias : listAliases)
    {
        if (!database.hasFamily(sAlias))
        {
            QFont::insertSubstitutions(sAlias, listTargets);
        }
    }
}
