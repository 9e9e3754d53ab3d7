#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace velmora {
class ChildProcess;
}

namespace velmora::testing {

// What a tool run to its end said: its exit status (-1 when it did not start or end in time) and
// its output.
struct ToolResult {
    int status = -1;
    QByteArray output;
};

// Reads the child's output until `done` says enough, the output ends or the deadline passes.
QByteArray readOutputUntil(ChildProcess& child, const std::function<bool(const QByteArray&)>& done,
                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

// Runs a tool with no input in `environment` and reads all it says until it ends or the deadline
// passes.
ToolResult runTool(const QString& executable, const QStringList& arguments, const QStringList& environment,
                   std::chrono::milliseconds deadline = std::chrono::seconds(30));

} // namespace velmora::testing
