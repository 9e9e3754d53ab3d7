#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class ClaudeRunningSessions;

// Reads the most recently modified Claude Code transcripts (JSON Lines files in the folders under
// the Claude folder's "projects") and makes one idle task of each, with the session's identifier,
// title, working directory and last activity time. Only reads; keeps no state; runs on the
// caller's thread. Never fails: whatever cannot be read only yields fewer tasks.
//
// The cost of a scan is bounded whatever the size of the folder or of its transcripts: at most 256
// directory entries, the most recently modified first, at most 24 transcripts, at most 256 KiB of
// each (its first and last 128 KiB), and no line over 32 KiB is decoded. A reader and its copies
// remember the names in the folders they listed and list a folder again only once it changed.
// One reader is used from one thread at a time.
class ClaudeTranscriptSessionReader {
public:
    static constexpr int kMaxDirectoryEntries = 256;
    static constexpr int kMaxTranscripts = 24;
    static constexpr qint64 kChunkBytes = 131'072;
    static constexpr qsizetype kMaxLineBytes = 32'768;
    // Seconds since 1970 of the distant past (0001-01-01T00:00:00Z): the modification time of a
    // file whose time the system does not report.
    static constexpr std::int64_t kDistantPastEpochSeconds = -62'135'596'800;

    ClaudeTranscriptSessionReader(QUrl claudeHomeURL, QSet<QString> excludedWorkingDirectories);

    const QUrl& claudeHomeURL() const { return m_claudeHomeURL; }
    const QSet<QString>& excludedWorkingDirectories() const { return m_excludedWorkingDirectories; }

    // The tasks of the 24 most recently modified transcripts that give one, newest first (ties by
    // identifier). A "projects" folder that resolves outside the Claude folder gives none; only
    // regular files with the extension "jsonl" directly in "projects" or in one of its
    // subfolders count, and neither they nor their folder may be symbolic links. `killed`, when
    // given, receives the identifiers of the sessions among them whose Claude Code process is
    // known to have gone without its end (its record left behind, no running process holds it).
    QList<CodexTaskSnapshot> recentSessions(QSet<QString>* killed = nullptr) const;

    // The task of one transcript, or none (unreadable, no usable record, excluded working folder,
    // or ended with no prompt given). `modifiedAtEpochSeconds` stands in for the time when no
    // record carries a readable timestamp.
    //
    // Its phase: complete when the last turn ended with Claude's answer; in error when it did not
    // and no running Claude Code process holds the session (ClaudeRunningSessions: the process was
    // killed before it answered); otherwise idle, its status known only until its last activity.
    std::optional<CodexTaskSnapshot> readSession(const QString& path, std::int64_t modifiedAtEpochSeconds) const;

    // The last 128 KiB of a regular file (not a symbolic link), starting after the first line feed
    // when the file is longer; none when it cannot be read or is empty.
    static std::optional<QByteArray> readTail(const QString& path);

    // How many times this reader (and its copies) read a folder's entries; for tests.
    int folderReads() const;

    class Listings;

private:
    // The same for a path in the file system's own bytes.
    std::optional<CodexTaskSnapshot> readSessionFile(const QByteArray& path, std::int64_t modifiedAtEpochSeconds,
                                                     const ClaudeRunningSessions& running,
                                                     QSet<QString>* killed = nullptr) const;

    QUrl m_claudeHomeURL;
    QSet<QString> m_excludedWorkingDirectories;
    std::shared_ptr<Listings> m_listings;
};

} // namespace velmora
