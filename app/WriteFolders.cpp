/*
 * Picks the program's folder or the user's folders for what a run writes, and limits how many log
 * files stay. The choice takes its folders and its permission test as arguments; the prepare step
 * adds the disk work, and the cached accessor feeds it the real values. Trimming and rotating are
 * independent of that choice and work on the paths they are given.
 */
#include "WriteFolders.h"

#include "ProgramSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>

namespace
{
const char kStoreName[] = "QuillonStudent.config";
const int kDefaultLogsToKeep = 20;
} // namespace

WriteFolders ChooseWriteFolders(const QString& programFolder, const UserFolders& user,
                                const std::function<bool(const QString&)>& isWritable)
{
    WriteFolders folders;
    const QDir program(programFolder);
    if (isWritable(program.absolutePath()))
    {
        // crashFolder stays empty and besideProgram keeps its default of true on this path.
        folders.logFolder = program.filePath(QStringLiteral("logs"));
        folders.storeFile = program.filePath(kStoreName);
        return folders;
    }
    folders.besideProgram = false;
    folders.logFolder = QDir(user.dataFolder).filePath(QStringLiteral("logs"));
    folders.crashFolder = QDir(user.dataFolder).filePath(QStringLiteral("crash_dump"));
    folders.storeFile = QDir(user.configFolder).filePath(kStoreName);
    return folders;
}

UserFolders CurrentUserFolders()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)};
}

bool IsWritableFolder(const QString& folder)
{
    // Creating a file in a directory takes search permission as well as write permission, hence
    // both bits.
    return access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

WriteFolders PrepareWriteFolders(const QString& programFolder, const UserFolders& user,
                                 const std::function<bool(const QString&)>& isWritable)
{
    WriteFolders chosen = ChooseWriteFolders(programFolder, user, isWritable);
    if (!chosen.besideProgram)
    {
        // Made here because AdoptOldStore returns before its own mkpath when there is nothing to
        // copy.
        QDir().mkpath(QFileInfo(chosen.storeFile).absolutePath());
        AdoptOldStore(QDir(programFolder).filePath(kStoreName), chosen.storeFile);
    }
    return chosen;
}

const WriteFolders& CurrentWriteFolders()
{
    static const WriteFolders folders =
        PrepareWriteFolders(QCoreApplication::applicationDirPath(), CurrentUserFolders(), IsWritableFolder);
    return folders;
}

void AdoptOldStore(const QString& oldStore, const QString& newStore)
{
    // A store already in the new place wins, so later runs never overwrite it with the old one.
    if (!QFile::exists(oldStore) || QFile::exists(newStore))
    {
        return;
    }
    QDir().mkpath(QFileInfo(newStore).absolutePath());
    if (QFile::copy(oldStore, newStore))
    {
        // The copy takes over the old file's permissions, which may let others read it.
        QFile::setPermissions(newStore, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void RemoveOldLogs(const QString& folder, const QString& pattern, int keep)
{
    if (keep <= 0)
    {
        return;
    }
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({pattern}, QDir::Files | QDir::NoSymLinks, QDir::Time); // newest first
    // With keep 20 and 23 matches, indexes 20 to 22 go, the three oldest.
    for (int i = keep; i < files.size(); ++i)
    {
        QFile::remove(files[i].absoluteFilePath());
    }
}

void RotateLogFile(const QString& file, int keep)
{
    if (keep <= 0 || !QFile::exists(file))
    {
        return;
    }
    const auto numbered = [&file](int n) { return n == 0 ? file : file + QStringLiteral(".%1").arg(n); };
    // With keep 3, file.2 is removed, then file.1 becomes file.2 and file becomes file.1. The loop
    // runs from the highest number down because QFile::rename does not replace an existing file.
    // With keep 1 the file itself is removed and the loop does not run.
    QFile::remove(numbered(keep - 1));
    for (int n = keep - 2; n >= 0; --n)
    {
        QFile::rename(numbered(n), numbered(n + 1));
    }
}

int LogsToKeep()
{
    const std::string text = Platform::ReadProgramSetting("log", "keep", std::string());
    bool ok = false;
    const int keep = QString::fromStdString(text).trimmed().toInt(&ok);
    // Zero is accepted and turns trimming off in RemoveOldLogs; a negative number falls back to
    // the default.
    return ok && keep >= 0 ? keep : kDefaultLogsToKeep;
}
