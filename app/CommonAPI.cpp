/*
 * Looks up the program's version strings, creates the folders above a file and builds the client
 * identification text. Open copies the platform's version block into an object, and the getters go
 * through GetStringValue, which searches that copy under up to four language and code page pairs.
 * MakeClientIdString opens such an object for the product version, while CreateParentDirectories
 * works on the file system alone.
 */
#include "CommonAPI.h"

#include "VersionBlock.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/stat.h>

namespace
{
// This platform has no per-user language id; the block's tables are written in US English.
const uint16_t kUserDefaultLanguage = 0x0409;
// Fallback when the block's own code page has no matching table; 1252 appears as 04e4 in a table
// name.
const uint16_t kWesternCodePage = 1252;
} // namespace

namespace CommonAPI
{
std::unique_ptr<CFileVersionInfo> CFileVersionInfo::Open()
{
    const Platform::VersionBlock* block = Platform::ProgramVersionBlock();
    // A block without strings counts as no version information, so callers test only for null.
    if (!block || block->stringCount == 0)
    {
        return nullptr;
    }
    auto copy = std::make_unique<Platform::VersionBlock>(*block);
    // Read both values before the move: function arguments have no fixed evaluation order, so
    // reading through copy inside the call could meet an emptied pointer.
    const uint16_t language = copy->language;
    const uint16_t codePage = copy->codePage;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<CFileVersionInfo>(new CFileVersionInfo(std::move(copy), language, codePage));
}

// m_pFixedInfo is read through m_pBlock, so m_pBlock must stay declared before it: members are
// initialised in declaration order.
CFileVersionInfo::CFileVersionInfo(std::unique_ptr<Platform::VersionBlock> block, uint16_t language,
                                   uint16_t codePage)
    : m_pBlock(std::move(block)), m_wLanguage(language), m_wCodePage(codePage),
      m_pFixedInfo(m_pBlock->fileVersion)
{
}

// Defined here because unique_ptr needs the complete VersionBlock to delete it, and the header
// only declares that type.
CFileVersionInfo::~CFileVersionInfo() = default;

QString CFileVersionInfo::GetStringValue(const char* name) const
{
    // The block's own pair comes first, and the first table holding the name wins.
    const std::pair<uint16_t, uint16_t> tries[] = {
        {m_wLanguage, m_wCodePage},
        {kUserDefaultLanguage, m_wCodePage},
        {m_wLanguage, kWesternCodePage},
        {kUserDefaultLanguage, kWesternCodePage},
    };
    for (const auto& tryPair : tries)
    {
        // Eight hex digits and the terminating zero: language 0x0409 with code page 1252 gives
        // "040904e4".
        char table[9];
        snprintf(table, sizeof(table), "%04x%04x", tryPair.first, tryPair.second);
        const std::string subBlock = std::string("\\StringFileInfo\\") + table + "\\" + name;
        if (const char* value = Platform::QueryVersionString(*m_pBlock, subBlock))
        {
            return QString::fromUtf8(value);
        }
    }
    return QString();
}

QString CFileVersionInfo::CompanyName() const
{
    return GetStringValue("CompanyName");
}

QString CFileVersionInfo::CompanyShortName() const
{
    return GetStringValue("CompanyShortName");
}

QString CFileVersionInfo::ProductName() const
{
    return GetStringValue("ProductName");
}

QString CFileVersionInfo::ProductShortName() const
{
    return GetStringValue("ProductShortName");
}

QString CFileVersionInfo::InternalName() const
{
    return GetStringValue("InternalName");
}

QString CFileVersionInfo::ProductVersion() const
{
    return GetStringValue("ProductVersion");
}

QString CFileVersionInfo::PrivateBuild() const
{
    return GetStringValue("PrivateBuild");
}

QString CFileVersionInfo::SpecialBuild() const
{
    return GetStringValue("SpecialBuild");
}

QString CFileVersionInfo::Comments() const
{
    return GetStringValue("Comments");
}

QString CFileVersionInfo::OriginalFilename() const
{
    return GetStringValue("OriginalFilename");
}

QString CFileVersionInfo::FileDescription() const
{
    return GetStringValue("FileDescription");
}

QString CFileVersionInfo::FileVersion() const
{
    return GetStringValue("FileVersion");
}

QString CFileVersionInfo::LegalCopyright() const
{
    return GetStringValue("LegalCopyright");
}

QString CFileVersionInfo::LegalTrademarks() const
{
    return GetStringValue("LegalTrademarks");
}

QString CFileVersionInfo::LastChange() const
{
    return GetStringValue("LastChange");
}

bool CFileVersionInfo::IsOfficialBuild() const
{
    // A missing value yields an empty string, which compares unequal and so reads as false.
    return GetStringValue("Official Build") == QLatin1String("1");
}

void CreateParentDirectories(const QString& path)
{
    const QChar separator = QDir::separator();
    int index = path.indexOf(separator);
    if (index < 0)
    {
        return;
    }
    // A leading separator is the root of an absolute path here, which always exists.
    if (index == 0)
    {
        index = path.indexOf(separator, 1);
    }
    // Each separator ends one folder, parents first: "a/b/c.txt" tries "a/" and then "a/b/".
    for (; index > 0; index = path.indexOf(separator, index + 1))
    {
        const QByteArray prefix = QFile::encodeName(path.left(index + 1));
        struct stat info
        {
        };
        if (stat(prefix.constData(), &info) != 0)
        {
            mkdir(prefix.constData(), 0777);
        }
    }
}

QString MakeClientIdString()
{
    QString version = QStringLiteral("0.0.0.0");
    if (const std::unique_ptr<CFileVersionInfo> info = CFileVersionInfo::Open())
    {
        version = info->ProductVersion();
    }
    // Passing both texts to one arg call keeps a "%2" inside the version from being replaced.
    return QStringLiteral("Quillon*_teac*her/%1 (%2)").arg(version, QSysInfo::prettyProductName());
}
} // namespace CommonAPI
