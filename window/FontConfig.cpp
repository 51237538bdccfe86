#include "FontConfig.h"

#include "FontInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <tinyxml.h>

#include <cmath>
#include <limits>
#include <string>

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
} // namespace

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
        const int nFontId = QFile::exists(sFontFile) ? QFontDatabase::addApplicationFont(sFontFile) : -1;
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
