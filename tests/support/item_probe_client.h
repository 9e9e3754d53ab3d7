#pragma once

// The test side of the running program's item probe: asks it, over its local socket, for the items
// of an object name.

#include <QList>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora::testing {

// An item the probe reports: its rectangle on the screen, whether it shows, and its text, names and
// state when it has them.
struct ProbedItem {
    QRectF rect;
    bool shows = false;
    QString text;
    QString objectName;
    QString accessibleName;
    bool enabled = true;
    // A pointer handler's: whether it is active now (a drag under way).
    bool active = false;
};

// The items of an object name (a trailing "*" matches a prefix) as the probe at `path` reports
// them; none when it does not answer.
QList<ProbedItem> probeItems(const QString& path, const QString& objectName);

// The one item of a name that shows, once its rectangle has settled: the same in several answers in a
// row and, when `within` is given, inside it (the window, so that a click lands on the item). A layout
// places an item that has just been shown a frame later, so a rectangle read at once can be where the
// item was before. None when no single item settles before `timeout`.
std::optional<ProbedItem> probeSettledItem(const QString& path, const QString& objectName,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                           std::optional<QRectF> within = std::nullopt);

} // namespace velmora::testing
