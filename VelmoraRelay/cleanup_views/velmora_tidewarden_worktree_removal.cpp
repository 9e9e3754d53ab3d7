/*
 * Runs git as a child process to remove one worktree and reports the result through a signal. A
 * request is checked, spawned and then watched; output collects in a buffer until the exit handler
 * turns it into the final message. The child pointer doubles as the busy flag, so the id and
 * buffer beside it belong to a single removal at a time. Early failures use the same signal, so a
 * caller has one place to listen for results.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_removal.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QDir>
#include <QTimer>

namespace velmora {

namespace {

// Git's messages are short; anything past this is not shown.
constexpr qsizetype kOutputLimit = 16 * 1024;

} // namespace

VelmoraTidewardenWorktreeRemoval::VelmoraTidewardenWorktreeRemoval(QString gitExecutable, QObject* parent)
    : QObject(parent), m_gitExecutable(std::move(gitExecutable))
{
}

VelmoraTidewardenWorktreeRemoval::~VelmoraTidewardenWorktreeRemoval() = default;

void VelmoraTidewardenWorktreeRemoval::fail(const QString& worktreeID, const QString& message)
{
    // The zero timer lets remove() return false before the signal arrives. With this object as its
    // context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, worktreeID, message] { emit finished(worktreeID, false, message); });
}

bool VelmoraTidewardenWorktreeRemoval::remove(const QString& worktreeID, const QString& path)
{
    if (m_child) {
        fail(worktreeID, localizedText(u"Another worktree is being removed. Try again when it is done."));
        return false;
    }
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        fail(worktreeID, localizedText(u"The worktree's folder is not known. Scan again, then retry."));
        return false;
    }
    // Redundant separators and "." or ".." parts are resolved, so "/w/x/../a/" reaches git as
    // "/w/a" in both places.
    const QString folder = QDir::cleanPath(path);
    ChildProcess::Options options;
    options.executable = m_gitExecutable;
    // The folder goes after "--", so a name that starts with "-" is never read as an option.
    options.arguments = {QStringLiteral("-C"), folder, QStringLiteral("worktree"), QStringLiteral("remove"),
                         QStringLiteral("--"), folder};
    options.nullInput = true;
    // Git writes its refusals to the error stream; merging it puts them in the buffer that becomes
    // the message.
    options.errorOutput = ChildProcess::ErrorOutput::merged;
    auto spawned = ChildProcess::spawn(options);
    if (!spawned) {
        fail(worktreeID, localizedText(u"Git could not be started."));
        return false;
    }
    m_child = std::move(*spawned);
    m_worktreeID = worktreeID;
    m_output.clear();
    ChildProcess::Handlers handlers;
    // The limit counts bytes: with 16,000 stored, a chunk of 1,000 adds only 384. Later chunks are
    // still received but dropped.
    handlers.onOutput = [this](const QByteArray& chunk) {
        if (m_output.size() < kOutputLimit)
            m_output += chunk.left(kOutputLimit - m_output.size());
    };
    handlers.onExit = [this](int status) {
        // The id and text are copied and the child is cleared before the signal, so a directly
        // connected slot sees isRunning() as false and may call remove() again, which overwrites
        // both members.
        const QString id = m_worktreeID;
        const QString output = QString::fromUtf8(m_output).trimmed();
        m_child.reset();
        emit finished(id, status == 0, status == 0 ? QString() : output);
    };
    m_child->watch(std::move(handlers));
    return true;
}

} // namespace velmora

#include "moc_velmora_tidewarden_worktree_removal.cpp"
