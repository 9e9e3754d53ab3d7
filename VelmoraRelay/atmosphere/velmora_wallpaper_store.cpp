/*
 * Keeps one wallpaper as a JPEG file plus a record in the defaults, with the image in memory
 * published for QML. The constructor restores what was saved, repairing or migrating it or falling
 * back to none. An import prepares the photo on a pool thread and returns to the main thread,
 * where the newest request alone is saved and shown. File and record belong together: the file is
 * written before its record, and the shown image changes after both succeed. Changes to image,
 * message and overlay pass through setters that signal once the members agree.
 */
#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"

#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/main_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {

// Owner-only access, for the folder and for the file in it.
constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;

QString canonicalIn(const QString& directory)
{
    return directory + u'/' + QString::fromLatin1(wallpaper_limits::canonicalFileName);
}

// The desktop's backup tools skip what carries this attribute (the freedesktop.org extended
// attribute for backups).
void excludeFromBackup(const QString& path)
{
    // The length passed below leaves out the terminating zero, so five bytes are stored. The
    // result is ignored because file systems without extended attributes refuse the call, and the
    // wallpaper works without it.
    static constexpr char value[] = "false";
    (void)::setxattr(QFile::encodeName(path).constData(), "user.xdg.robots.backup", value, sizeof value - 1, 0);
}

// Deletes a file (a link itself, never what it leads to); a missing one is not an error.
bool deleteFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

bool storeRecord(DefaultsStore& defaults, const VelmoraWallpaperMetadata& metadata)
{
    // True when the record was both encoded and saved; an encoding failure leaves the earlier
    // record in place.
    const auto bytes = json::encodeJson(metadata);
    return bytes && defaults.set(QString::fromLatin1(VelmoraWallpaperStore::metadataKey), *bytes).has_value();
}

// Ends a failed restore with no image and an error message. Removing the record also keeps the
// message from returning: the next start finds none and restores nothing, silently. Both removals
// are best effort.
VelmoraWallpaperStore::RestoreResult fallBack(DefaultsStore& defaults, const QString& fileToDelete, QString message)
{
    (void)defaults.remove(QString::fromLatin1(VelmoraWallpaperStore::metadataKey));
    (void)deleteFile(fileToDelete);
    return {QImage(), std::nullopt, std::move(message), true};
}

} // namespace

VelmoraWallpaperStore::VelmoraWallpaperStore(std::shared_ptr<DefaultsStore> defaults, std::optional<QString> directory,
                                             QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_directory(directory ? *directory : defaultDirectory())
{
    // The defaults must not be null, as they are dereferenced at once. Signals emitted in here
    // reach nobody yet, so users of the store read the initial state through its getters.
    m_overlay = loadOverlayPreferences(*m_defaults);
    const RestoreResult restored = restore(m_directory, *m_defaults);
    setWallpaper(restored.image, restored.metadata);
    setMessage(restored.message, restored.messageIsError);
}

// The provider's images are reached through free functions, not through this object, so the last
// one has to be withdrawn here or it would stay published.
VelmoraWallpaperStore::~VelmoraWallpaperStore() { wallpaper_image_provider::withdraw(m_imageSource); }

QString VelmoraWallpaperStore::canonicalFilePath() const { return canonicalIn(m_directory); }

QString VelmoraWallpaperStore::defaultDirectory()
{
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/Appearance");
}

bool VelmoraWallpaperStore::isSafeFileName(const QString& name)
{
    // A zero character would end the path early in the C calls that receive it, so the file
    // touched would differ from the name checked.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0)))
        return false;
    // The name must be its own last path component: "a/b.jpg" yields "b.jpg", which differs, and
    // so is refused. This keeps a record's name inside the wallpaper folder.
    return QFileInfo(QStringLiteral("/") + name).fileName() == name;
}

void VelmoraWallpaperStore::protectStoredFile(const QString& path)
{
    (void)::chmod(QFile::encodeName(path).constData(), kFileMode);
    excludeFromBackup(path);
}

VelmoraWallpaperOverlayPreferences VelmoraWallpaperStore::loadOverlayPreferences(DefaultsStore& defaults)
{
    const QString key = QString::fromLatin1(overlayKey);
    const std::optional<QByteArray> stored = defaults.data(key);
    std::optional<VelmoraWallpaperOverlayPreferences> decoded;
    if (stored) {
        if (auto record = json::decodeJson<VelmoraWallpaperOverlayPreferences>(*stored))
            decoded = *record;
    }
    // Covers a first start as well as an unreadable record. The defaults returned are overlay on
    // at 0.3, and they are not written back.
    if (!decoded) {
        (void)defaults.remove(key);
        return {};
    }
    VelmoraWallpaperOverlayPreferences preferences = *decoded;
    const double normalized = VelmoraWallpaperOverlayPreferences::normalizedIntensity(preferences.intensity);
    // Saved again just when normalising changed something: a stored 4 becomes 1.0 on disk too,
    // while 0.5 causes no write.
    if (normalized != preferences.intensity) {
        preferences.intensity = normalized;
        if (const auto bytes = json::encodeJson(preferences))
            (void)defaults.set(key, *bytes);
    }
    return preferences;
}

VelmoraWallpaperStore::RestoreResult VelmoraWallpaperStore::restore(const QString& directory, DefaultsStore& defaults)
{
    const QString canonical = canonicalIn(directory);
    const std::optional<QByteArray> stored = defaults.data(QString::fromLatin1(metadataKey));
    // A wallpaper file without a record is left alone.
    if (!stored)
        return {};

    const auto decoded = json::decodeJson<VelmoraWallpaperMetadata>(*stored);
    // The order matters: the record is dereferenced after the test that it decoded, and its name
    // is checked before it becomes part of a path that may be read or deleted.
    if (!decoded || (decoded->schemaVersion != 0 && decoded->schemaVersion != 1) || !isSafeFileName(decoded->fileName)) {
        // Only the canonical file is deleted: a bad record never leads outside the folder.
        return fallBack(defaults, canonical,
                        localizedText(u"Saved wallpaper settings were invalid. Your existing atmosphere setting was restored."));
    }
    const VelmoraWallpaperMetadata record = *decoded;
    const QString named = directory + u'/' + record.fileName;

    const auto loaded = wallpaper_image::loadStoredImage(named);
    // The limit is inclusive, so a file of exactly 4,194,304 bytes is kept. From here on the name
    // has been checked, which is why the named file itself may be deleted.
    if (!loaded || loaded->data.size() > wallpaper_limits::largestStoredBytes) {
        return fallBack(defaults, named,
                        localizedText(u"The saved wallpaper was unavailable. Your existing atmosphere setting was restored."));
    }

    // Built from the file as loaded, never from the old record, so size and dimensions are those
    // of the image that will be shown.
    VelmoraWallpaperMetadata measured;
    measured.schemaVersion = 1;
    measured.fileName = QString::fromLatin1(wallpaper_limits::canonicalFileName);
    measured.byteCount = loaded->data.size();
    measured.pixelWidth = loaded->image.width();
    measured.pixelHeight = loaded->image.height();

    // The usual start: current schema and canonical name, so the file is not touched. If saving a
    // corrected record fails, the wallpaper is still shown and the next start measures it again.
    if (record.schemaVersion == 1 && record.fileName == measured.fileName) {
        // A record that disagrees with its file is corrected without a word.
        if (measured != record)
            (void)storeRecord(defaults, measured);
        return {loaded->image, measured, QString(), false};
    }

    // An older record, or a file under another name: move the wallpaper to the canonical file.
    const QString updateFailed
        = localizedText(u"The saved wallpaper could not be updated. Your existing atmosphere setting was restored.");
    if (!createDirectories(directory, kFolderMode))
        return fallBack(defaults, canonical, updateFailed);
    if (!writeFileAtomically(canonical, loaded->data, {kFileMode, false, kFolderMode}))
        return fallBack(defaults, canonical, updateFailed);
    protectStoredFile(canonical);
    // An older record may already use the canonical name. Both paths are then the same, and
    // deleting the named file would remove the one just written.
    if (QFileInfo(named).absoluteFilePath() != QFileInfo(canonical).absoluteFilePath())
        (void)deleteFile(named);
    if (!storeRecord(defaults, measured))
        return fallBack(defaults, canonical, updateFailed);
    return {loaded->image, measured, localizedText(u"Wallpaper storage was updated on this device."), false};
}

// An empty function brings back the standard preparation, since importWallpaper tests for one.
void VelmoraWallpaperStore::setPreparer(Preparer preparer) { m_preparer = std::move(preparer); }

void VelmoraWallpaperStore::importWallpaper(const QString& path)
{
    // Two counters do separate jobs: the generation tells which request is newest, the running
    // count tells whether any is unfinished. With imports 1 and 2 started in turn, result 1 is
    // dropped because the generation is 2, yet the store counts as importing until both have
    // returned.
    const quint64 generation = ++m_importGeneration;
    ++m_importsRunning;
    if (m_importsRunning == 1)
        emit importingChanged();
    setMessage(QString(), false);

    // Copied, so the pool thread never reads a member that the main thread might replace
    // meanwhile.
    Preparer preparer = m_preparer ? m_preparer : Preparer(&wallpaper_image::prepareWallpaper);
    QPointer<VelmoraWallpaperStore> self(this);
    // The pool thread merely carries `self` along and does not follow it: the store may be
    // destroyed at any moment until the main thread has checked the pointer.
    QThreadPool::globalInstance()->start([self, generation, path, preparer = std::move(preparer)] {
        auto result = preparer(path);
        // Back on the main thread, where the store lives and `self` can be checked.
        runOnMainThread([self, generation, result = std::move(result)] {
            if (self)
                self->prepared(generation, result);
        });
    });
}

void VelmoraWallpaperStore::prepared(quint64 generation,
                                     const Expected<VelmoraPreparedWallpaper, VelmoraWallpaperFailure>& result)
{
    // A result overtaken by a later import changes neither files, image nor message, but it still
    // has to be counted off and reported below.
    const bool current = generation == m_importGeneration;
    if (current) {
        if (!result) {
            presentImportError(result.error());
        } else if (const auto persisted = persist(*result); !persisted) {
            presentImportError(persisted.error());
        } else {
            // Reached after file and record were saved; a failed preparation or save leaves the
            // image on screen as it was.
            setWallpaper(result->image, result->metadata);
            setMessage(localizedText(u"Wallpaper saved on this device."), false);
        }
    }
    // Lowered after the message is set, so that listeners woken by importingChanged find the final
    // text already there. The flag passed to importFinished is false for an overtaken import.
    --m_importsRunning;
    if (m_importsRunning == 0)
        emit importingChanged();
    emit importFinished(current);
}

Expected<void, VelmoraWallpaperError> VelmoraWallpaperStore::persist(const VelmoraPreparedWallpaper& wallpaper)
{
    // Also needed for a folder that exists already, whose permissions may be wider; the chmod
    // below narrows them.
    if (!createDirectories(m_directory, kFolderMode))
        return unexpected(VelmoraWallpaperError::persistenceFailed);
    (void)::chmod(QFile::encodeName(m_directory).constData(), kFolderMode);
    excludeFromBackup(m_directory);
    // Written aside and renamed into place: a failed write leaves the previous file whole.
    const QString canonical = canonicalFilePath();
    if (!writeFileAtomically(canonical, wallpaper.data, {kFileMode, false, kFolderMode}))
        return unexpected(VelmoraWallpaperError::persistenceFailed);
    protectStoredFile(canonical);
    // Comes last, so a record is never saved for a file that could not be written.
    if (!storeRecord(*m_defaults, wallpaper.metadata))
        return unexpected(VelmoraWallpaperError::persistenceFailed);
    return {};
}

void VelmoraWallpaperStore::presentImportError(const VelmoraWallpaperFailure& failure)
{
    // The failure is a variant, and get_if gives null for any alternative other than a refusal;
    // those are shown as a photo that could not be read.
    const auto* refusal = std::get_if<VelmoraWallpaperError>(&failure);
    setMessage(message(refusal ? *refusal : VelmoraWallpaperError::unsupportedImage), true);
}

void VelmoraWallpaperStore::remove()
{
    // The file goes first: if it cannot be deleted, record and image stay and the wallpaper
    // remains in use. A file already missing counts as deleted, so the record is still cleared.
    if (!deleteFile(canonicalFilePath())) {
        setMessage(localizedText(u"Velmora could not remove the local wallpaper."), true);
        return;
    }
    (void)m_defaults->remove(QString::fromLatin1(metadataKey));
    setWallpaper(QImage(), std::nullopt);
    setMessage(localizedText(u"Wallpaper removed. Your existing atmosphere setting is active again."), false);
}

void VelmoraWallpaperStore::setOverlayIntensity(const VelmoraWallpaperOverlayPreferences& preferences)
{
    // Published before it is saved, so the display follows at once. The value is taken as given:
    // keeping the intensity within range is up to the caller. An unchanged value sends no signal
    // but is written again.
    if (m_overlay != preferences) {
        m_overlay = preferences;
        emit overlayPreferencesChanged();
    }
    // A value JSON cannot hold (not finite) is not stored; the published one stays.
    if (const auto bytes = json::encodeJson(preferences))
        (void)m_defaults->set(QString::fromLatin1(overlayKey), *bytes);
}

void VelmoraWallpaperStore::setWallpaper(const QImage& image, const std::optional<VelmoraWallpaperMetadata>& metadata)
{
    // Copies of a QImage share their cache key, so this compares identity without looking at
    // pixels. A null image has the key 0, so setting none over none is ignored.
    if (image.cacheKey() == m_image.cacheKey() && metadata == m_metadata)
        return;
    const QUrl previous = m_imageSource;
    // A change of record alone keeps the URL, and QML need not fetch the same picture again. A
    // null image gets an empty URL.
    if (image.cacheKey() != m_image.cacheKey())
        m_imageSource = wallpaper_image_provider::publish(image);
    m_image = image;
    m_metadata = metadata;
    // The signal waits until image, record and URL have all been replaced and the old URL
    // withdrawn, so a slot reading them sees one consistent wallpaper.
    if (previous != m_imageSource)
        wallpaper_image_provider::withdraw(previous);
    emit wallpaperChanged();
}

void VelmoraWallpaperStore::setMessage(const QString& message, bool isError)
{
    // Both fields are compared, because the same text turning from notice to error must still be
    // signalled.
    if (m_userMessage == message && m_messageIsError == isError)
        return;
    m_userMessage = message;
    m_messageIsError = isError;
    emit messageChanged();
}

} // namespace velmora

#include "moc_velmora_wallpaper_store.cpp"
