#pragma once

// Where the program writes between runs: its logs, crash reports and account store. A program
// folder the user may write to (a portable folder) keeps them beside the program; an installed,
// read-only one sends them to the user's own folders, so nothing is written beside it.

#include <QString>

#include <functional>

struct WriteFolders
{
    // True when everything stays beside the program.
    bool besideProgram = true;
    // Folder of the per-run logs and of the media engine's log.
    QString logFolder;
    // Folder of the crash reports; empty: crash_dump below the working directory.
    QString crashFolder;
    // The account store file.
    QString storeFile;
};

// The user's own places: the program's configuration and data folders of QStandardPaths.
struct UserFolders
{
    QString configFolder;
    QString dataFolder;
};

// Chooses for a program in `programFolder`; `isWritable` tells whether the user may create
// files in a folder.
WriteFolders ChooseWriteFolders(const QString& programFolder, const UserFolders& user,
                                const std::function<bool(const QString&)>& isWritable);

// The choice, with the user's store folder made and, with the user's folders, a store an earlier
// run left beside the program carried over to the user's place (AdoptOldStore), so the
// signed-in account stays.
WriteFolders PrepareWriteFolders(const QString& programFolder, const UserFolders& user,
                                 const std::function<bool(const QString&)>& isWritable);

// The user's folders for this application name (QStandardPaths, application name set).
UserFolders CurrentUserFolders();

// Whether the user may create files in `folder` (an existing folder, by its permissions).
bool IsWritableFolder(const QString& folder);

// PrepareWriteFolders for this run, made at the first call (after the application name is set):
// the program's folder, the user's folders and the folder's permissions.
const WriteFolders& CurrentWriteFolders();

// Copies `oldStore` to `newStore` when only the old one exists, keeping it owner-only.
void AdoptOldStore(const QString& oldStore, const QString& newStore);

// Removes all but the newest `keep` files of `folder` whose names match `pattern` (a wildcard),
// newest by modification time; `keep` 0 keeps every file.
void RemoveOldLogs(const QString& folder, const QString& pattern, int keep);

// Moves `file` to `file`.1, `file`.1 to `file`.2 and so on, dropping what would pass
// `file`.<keep - 1>, so the next run starts a fresh file and `keep` files remain at most;
// `keep` 0 leaves `file` to grow.
void RotateLogFile(const QString& file, int keep);

// How many logs to keep: [log] keep of the settings file, 20 when it is missing or not a number.
int LogsToKeep();
