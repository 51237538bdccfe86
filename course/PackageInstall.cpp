#include "PackageInstall.h"

#include "LogQt.h"
#include "PackageDigest.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

QString StagedPackagePath(const QString& packagePath)
{
    return packagePath + QStringLiteral(".new");
}

bool InstallStagedPackage(const QString& packagePath, const QString& md5)
{
    const QString staged = StagedPackagePath(packagePath);
    if (!QFileInfo::exists(staged))
    {
        return md5.isEmpty() || IsPackageFileMatchedMD5(packagePath, md5);
    }
    // A body sent without a length and cut short still ends like a whole one: only the digest tells.
    if (!md5.isEmpty() && !IsPackageFileMatchedMD5(staged, md5))
    {
        QLOG(2) << "CClassManager::ondownloadPackage digest differs, previous package kept: " << packagePath;
        QFile::remove(staged);
        return false;
    }
    // rename replaces the previous package in one step: it is never missing in between.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(packagePath).constData()) != 0)
    {
        QLOG(2) << "CClassManager::ondownloadPackage cannot replace the package: " << packagePath;
        QFile::remove(staged);
        return false;
    }
    return true;
}
