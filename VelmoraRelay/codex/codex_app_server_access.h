#pragma once

// Keeps the Codex app-server we launch to our own user. The server listens on a loopback port that
// every local user can reach, so it is started with a capability token: it reads the token from a
// file only we can read (0600, in a 0700 folder of our runtime directory), and refuses a WebSocket
// that does not present it as a bearer token. Every launch writes a fresh token.
//
// The token file's path is fixed per port, so the command line of a server we launched names it;
// that is how a server left behind by an earlier run of ours is told from anyone else's.

#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace velmora {

class CodexAppServerAccess {
public:
    // <runtime directory>/velmora-app-server, made (0700) when missing; an error when it is not a
    // folder of our user or cannot be made private.
    static Expected<QString> ensureTokenFolder();
    // <token folder>/app-server-<port>.token (the folder is not made).
    static QString tokenFilePath(int port);

    // Replaces the port's token file with a fresh random token (0600) and gives the token.
    static Expected<QByteArray> writeFreshToken(int port);
    // The token in the port's file, when that is a regular file of our user that only we can read.
    static std::optional<QByteArray> readToken(int port);
    static void removeToken(int port);

    // What the launched server is given after the executable.
    static QStringList launchArguments(int port, const QString& tokenFile);

    // Processes of our user, other than this process's children, whose arguments after the program
    // name are exactly `arguments`.
    static QList<pid_t> processesWithArguments(const QStringList& arguments);
    // Stops the processes: SIGTERM, up to `grace` for them to end, then SIGKILL and up to `grace`
    // again. Whether all have ended.
    static bool stopProcesses(const QList<pid_t>& processes, std::chrono::milliseconds grace);
};

} // namespace velmora
