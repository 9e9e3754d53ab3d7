#pragma once

// Kills a real writer process with SIGKILL again and again, each time at a random point of its
// writes. The writer is this test binary started again to run only `childTest`, a disabled test
// that prints "writing" once it has begun and then writes until it is killed.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velmora::testing {

struct KilledWriterRun {
    int kills = 0;
    // Kills that came while a copy of the watched file was out (the writer was between creating
    // one and renaming it).
    int killsWithACopyOut = 0;
    // Set when a writer did not start or ended before it was killed.
    QString failure;
};

// The temporary copies writeFileAtomically makes of `path` that are in its folder now: "." + the
// file's name + ".tmp-" + a suffix.
QStringList temporaryCopiesOf(const QString& path);

// Starts the writer `kills` times with `environment` added to this process's own and kills it
// after it said "writing" and a random number of looks at the copies of `watchedPath` (none to a
// few hundred), so that kills fall anywhere in its writes: creating the copy, writing it, flushing
// it, renaming it or in between.
KilledWriterRun killWriterRepeatedly(const QString& childTest, const QProcessEnvironment& environment, int kills,
                                     const QString& watchedPath);

// For the child: says "writing" on the standard output at once.
void sayWriting();

} // namespace velmora::testing
