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
// The same, unset when the probe does not answer (a program busy for seconds on a loaded machine),
// so that a missing answer is not taken for a missing item.
std::optional<QList<ProbedItem>> probeAnswer(const QString& path, const QString& objectName);

// The one item of a name that shows, once its rectangle has settled: the same in several answers in a
// row and, when `within` is given, inside it (the window, so that a click lands on the item). A layout
// places an item that has just been shown a frame later, so a rectangle read at once can be where the
// item was before. None when no single item settles before `timeout`.
// Where the one shown item of a name rests, wherever that is: three answers in a row agree on its
// rectangle, or on its absence (no item or several show; `item` unset). A page still gliding after
// a wheel turn, or a program that has not handled the turn yet, is waited for, so that the next
// turn is decided on where the last one left the page. Unset when the probe gives no three such
// answers before `timeout`.
struct RestingItem {
    std::optional<ProbedItem> item;
};
std::optional<RestingItem> probeRestingItem(const QString& path, const QString& objectName,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

std::optional<ProbedItem> probeSettledItem(const QString& path, const QString& objectName,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                           std::optional<QRectF> within = std::nullopt);

} // namespace velmora::testing
