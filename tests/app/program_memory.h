#pragma once

// The resident memory of the real program and of the minimal tray program beside it, for the
// measurements that run the program under Xvfb (the page tour, the onboarding): readings from /proc,
// not checks.

#include <QString>
#include <QStringList>

#include <utility>

namespace velmora::testing {

class ProgramSession;

// A process's VmRSS in kB (0 once it has gone).
qint64 residentKilobytes(qint64 pid);

// A process's RssAnon and RssFile in kB, "anon file": what it allocated, and the pages of its
// libraries and files it has touched.
QString residentParts(qint64 pid);

// The VmRSS of every process below `pid` (the web engine's helper processes), in kB.
qint64 descendantsKilobytes(qint64 pid);

// The resident memory once it holds still: readings half a second apart until six in a row lie
// within 1 MiB of each other, or after a minute at most (an animated page never quite settles).
qint64 settledKilobytes(qint64 pid);

// The scene graph backend asked for through the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND),
// to be asked of both programs the same way.
QList<std::pair<QString, QString>> sceneGraphBackendEnvironment();

// The minimal Qt Quick tray program of bench/ started on the session's desktop with `environment`
// added, its memory read once its window shows and holds still; 0 when it is not built or shows no
// window.
qint64 minimalTrayProgramKilobytes(ProgramSession& session, const QList<std::pair<QString, QString>>& environment);

} // namespace velmora::testing
