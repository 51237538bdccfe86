#pragma once

// Small utilities several subsystems share: the program's version information, folder
// creation along a path, and the client identification text sent with every service call.

#include <QString>

#include <cstdint>
#include <memory>

namespace Platform
{
struct VersionBlock;
}

namespace CommonAPI
{
// The version information of the running program.
class CFileVersionInfo
{
public:
    // The running program's version information; null when the program has none.
    static std::unique_ptr<CFileVersionInfo> Open();

    virtual ~CFileVersionInfo();
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    // Each reads the string value of the same name; empty when the value is missing.
    virtual QString CompanyName() const;
    virtual QString CompanyShortName() const;
    virtual QString ProductName() const;
    virtual QString ProductShortName() const;
    virtual QString InternalName() const;
    virtual QString ProductVersion() const;
    virtual QString PrivateBuild() const;
    virtual QString SpecialBuild() const;
    virtual QString Comments() const;
    virtual QString OriginalFilename() const;
    virtual QString FileDescription() const;
    virtual QString FileVersion() const;
    virtual QString LegalCopyright() const;
    virtual QString LegalTrademarks() const;
    virtual QString LastChange() const;
    // True when the value "Official Build" is "1".
    virtual bool IsOfficialBuild() const;

private:
    CFileVersionInfo(std::unique_ptr<Platform::VersionBlock> block, uint16_t language, uint16_t codePage);
    QString GetStringValue(const char* name) const;

    std::unique_ptr<Platform::VersionBlock> m_pBlock;
    uint16_t m_wLanguage;
    uint16_t m_wCodePage;
    const uint16_t* m_pFixedInfo;
};

// Creates every missing folder along `path`, one level at a time from the root; the last
// component (the file name) is never created. Failures are ignored.
void CreateParentDirectories(const QString& path);

// "Quillon*_teac*her/<product version> (<operating system name>)"; the version is "0.0.0.0"
// when the program has no version information.
QString MakeClientIdString();
} // namespace CommonAPI
