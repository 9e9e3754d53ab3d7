#pragma once

// The test side of the running program's item probe: asks it, over its local socket, for the items
// of an object name.

#include <QList>
#include <QRectF>
#include <QString>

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
};

// The items of an object name (a trailing "*" matches a prefix) as the probe at `path` reports
// them; none when it does not answer.
QList<ProbedItem> probeItems(const QString& path, const QString& objectName);

} // namespace velmora::testing
