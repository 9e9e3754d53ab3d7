/*
 * Keeps the list of placed widgets in one JSON object that pairs a format version with the
 * entries. load() and save() both go through PlacedWidgetsFile, which adds the version around the
 * list, while each entry codes its own fields. Errors go back to the caller as values, and a file
 * that does not exist counts as an empty list.
 */
#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"

#include <cerrno>

namespace velmora {

namespace {

constexpr qint64 kMaximumFileBytes = 1024 * 1024;

struct PlacedWidgetsFile {
    int version = VelmoraPlacedWidgets::kVersion;
    QList<VelmoraPlacedWidget> widgets;

    static PlacedWidgetsFile fromJson(const json::Decoder& decoder)
    {
        const json::KeyedDecoder object = decoder.object();
        PlacedWidgetsFile file;
        file.version = object.required<int>("version");
        file.widgets = object.required<QList<VelmoraPlacedWidget>>("widgets");
        return file;
    }
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const
    {
        json::ObjectEncoder encoder(userInfo);
        encoder.put("version", version).put("widgets", widgets);
        return encoder.take();
    }
};

} // namespace

VelmoraPlacedWidget VelmoraPlacedWidget::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    VelmoraPlacedWidget widget;
    widget.id = object.required<QString>("id");
    widget.kind = object.required<QString>("kind");
    widget.size = object.required<QString>("size");
    const std::optional<int> x = object.optional<int>("x");
    const std::optional<int> y = object.optional<int>("y");
    // A position needs both coordinates; an entry with only "x" still loads, but without a
    // position.
    if (x && y)
        widget.position = QPoint(*x, *y);
    return widget;
}

boost::json::value VelmoraPlacedWidget::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("id", id).put("kind", kind).put("size", size);
    // Without a position neither key is written, so its absence survives a round trip, and a
    // widget at 0,0 stays distinct from one never positioned.
    if (position)
        encoder.put("x", position->x()).put("y", position->y());
    return encoder.take();
}

QString VelmoraPlacedWidgets::defaultFilePath()
{
    return AppPaths::configDirectory() + QStringLiteral("/widget-host/widgets.json");
}

Expected<QList<VelmoraPlacedWidget>> VelmoraPlacedWidgets::load(const QString& path)
{
    auto bytes = readFile(path, kMaximumFileBytes);
    if (!bytes) {
        // Only a missing file means no widgets; other read errors are passed on, so that the
        // caller can tell an unreadable list from an empty one.
        if (bytes.error().code == ENOENT)
            return QList<VelmoraPlacedWidget>();
        return unexpected(bytes.error());
    }
    auto file = json::decodeJson<PlacedWidgetsFile>(*bytes);
    if (!file)
        return unexpected(PlatformError{QStringLiteral("%1 is not a placed-widgets file: %2").arg(path, file.error().description()), 0});
    // Older and newer versions are refused alike. The check follows decoding, so a file of another
    // shape fails with the message above instead.
    if (file->version != kVersion)
        return unexpected(PlatformError{QStringLiteral("%1 has version %2, not %3").arg(path).arg(file->version).arg(kVersion), 0});
    return file->widgets;
}

Expected<void> VelmoraPlacedWidgets::save(const QString& path, const QList<VelmoraPlacedWidget>& widgets)
{
    // Encoding comes first, so a failure here leaves the existing file untouched.
    auto bytes = json::encodeJson(PlacedWidgetsFile{kVersion, widgets});
    if (!bytes)
        return unexpected(bytes.error());
    AtomicWriteOptions options;
    options.createParentDirectories = true;
    return writeFileAtomically(path, *bytes, options);
}

} // namespace velmora
