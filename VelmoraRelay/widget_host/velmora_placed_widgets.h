#pragma once

// The widgets the desktop widget host shows: each one's kind, size and place on the desktop, kept
// in "widgets.json" of the host's own folder under the XDG config folder
// ($XDG_CONFIG_HOME/velmora/widget-host/widgets.json), replaced atomically on every change.
//
// File form: {"version":1,"widgets":[{"id":"<uuid>","kind":"VelmoraHomeDashboard",
// "size":"medium","x":40,"y":60},...]}. A widget without a position ("x"/"y" absent) is placed by
// the host.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace velmora {

struct VelmoraPlacedWidget {
    // Stable over restarts; names the widget's window.
    QString id;
    QString kind;
    // "small", "medium", "large" or "extraLarge".
    QString size;
    std::optional<QPoint> position;

    bool operator==(const VelmoraPlacedWidget&) const = default;

    static VelmoraPlacedWidget fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
};

class VelmoraPlacedWidgets {
public:
    static constexpr int kVersion = 1;

    // $XDG_CONFIG_HOME/velmora/widget-host/widgets.json.
    static QString defaultFilePath();

    // What the file holds: empty for a missing file; an error for one that cannot be read or is
    // not a placed-widgets file (the file is left as it is).
    static Expected<QList<VelmoraPlacedWidget>> load(const QString& path);
    // Replaces the file (0600, its folder 0700, made when missing).
    static Expected<void> save(const QString& path, const QList<VelmoraPlacedWidget>& widgets);
};

} // namespace velmora
