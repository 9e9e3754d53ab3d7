#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::testing {

// An X server of its own (Xvfb on a free display number), for the OpenGL scene graph through Mesa's
// software rasteriser or for a real window. `problem` says why there is none. It has one X screen
// of each size in `screens` ("1280x1024": width x height in pixels), in that order.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QStringList& screens = {QStringLiteral("1280x1024")});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    QString display;
    QString problem;

    // The environment of a child that draws with OpenGL on this display.
    QMap<QString, QString> openGlEnvironment() const;
    // Whether the server still runs and its socket is there, for a failure message.
    QString describe() const;

private:
    QProcess m_server;
};

struct ChildRun {
    // -1 when the child did not finish normally.
    int exitCode = -1;
    QString output;
};

// Runs this test binary again with a test filter (disabled tests included) and extra environment,
// its standard output and error merged.
ChildRun runSelf(const QString& filter, const QMap<QString, QString>& environment);
// Writes the child's verdicts (its OK and FAILED lines, one a test) to this test's output.
void printChildVerdicts(const ChildRun& run);

} // namespace velmora::testing
