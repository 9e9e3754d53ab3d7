// The overview wallpaper store over a real folder and defaults file: restoring checks the record
// against its file (invalid, unavailable, corrected, migrated), an import reduces the photo off
// the main thread and replaces the file atomically, a refused or unsaved photo leaves the previous
// wallpaper as it was, an older import is dropped once a newer one started, removal deletes only
// the canonical file, and the overlay preferences are normalised when they are loaded.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/language_scope.h"
#include "wallpaper_test_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <future>
#include <limits>
#include <sys/stat.h>

namespace velmora {
namespace {

using namespace wallpaper_test;

// Runs each test against a temporary folder and a defaults file of its own, so nothing carries
// over between tests. The fixture arranges files and a record first and then constructs the store,
// because restoring happens in the constructor. What the test checks afterwards is the store's
// public state, the bytes left in the defaults and the files left on disk. Imports end
// asynchronously, so those tests attach a signal spy before starting one and run the event loop
// until it reports. The strings below are the exact messages, and they tell apart outcomes that
// otherwise look alike.
const QString kInvalid = QStringLiteral("Saved wallpaper settings were invalid. Your existing atmosphere setting was restored.");
const QString kUnavailable = QStringLiteral("The saved wallpaper was unavailable. Your existing atmosphere setting was restored.");
const QString kUpdateFailed = QStringLiteral("The saved wallpaper could not be updated. Your existing atmosphere setting was restored.");
const QString kUpdated = QStringLiteral("Wallpaper storage was updated on this device.");
const QString kSaved = QStringLiteral("Wallpaper saved on this device.");
const QString kRemoved = QStringLiteral("Wallpaper removed. Your existing atmosphere setting is active again.");
const QString kUnreadable = QStringLiteral("That photo could not be read. Your current background is unchanged.");

// Encodes with the same encoder the store's records are compared against, so tests can match
// stored records byte for byte. Nothing is validated here, which lets tests build records with bad
// names, versions or sizes. The result is dereferenced unchecked, so the values must be ones JSON
// can hold.
QByteArray recordBytes(std::int64_t version, const QString& name, std::int64_t bytes, std::int64_t width, std::int64_t height)
{
    return *json::encodeJson(VelmoraWallpaperMetadata{version, name, bytes, width, height});
}

unsigned modeOf(const QString& path)
{
    // The mask keeps the permission bits plus setuid, setgid and sticky, so an unexpected special
    // bit also fails a comparison with 0600 or 0700. A path that cannot be read gives 0, which
    // matches neither.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class WallpaperStore : public test_support::LanguageTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the base set-up has to be called explicitly.
        LanguageTest::SetUp();
        // The defaults file lies beside the wallpaper folder, not in it, so a test can delete the
        // whole folder without losing the stored record.
        defaults = std::make_shared<DefaultsStore>(root.filePath(QStringLiteral("defaults.json")));
        folder = root.filePath(QStringLiteral("Appearance"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Plain joining without any check, so a name may itself hold a slash to reach a nested path.
    QString inFolder(const QString& name) const { return folder + u'/' + name; }
    QString canonical() const { return inFolder(QStringLiteral("overview-wallpaper-v1.jpg")); }
    // An absent key reads as empty bytes, so comparing with a real record fails cleanly instead of
    // dereferencing an empty optional.
    QByteArray storedRecord() const { return defaults->data(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)).value_or(QByteArray()); }
    // Writes straight to the defaults, behind the back of any store already open. For a record to
    // be restored, this must come before open(). A failed assertion leaves only this helper, not
    // the calling test.
    void storeRecord(const QByteArray& bytes) { ASSERT_TRUE(defaults->set(QString::fromLatin1(VelmoraWallpaperStore::metadataKey), bytes)); }

    // Stands for one application start: each call restores afresh from the same defaults and
    // folder. In `store = open()` the new store is built before the old one is destroyed, so both
    // exist for a moment.
    std::unique_ptr<VelmoraWallpaperStore> open() { return std::make_unique<VelmoraWallpaperStore>(defaults, folder); }

    // Waits until `count` imports have come back.
    static void awaitImports(QSignalSpy& finished, int count)
    {
        // The spy's wait runs the event loop and returns on the next emission, so waiting for two
        // imports may take two rounds. An import already counted costs no wait. The 30 seconds
        // apply to each wait, not to the whole loop.
        while (finished.count() < count)
            ASSERT_TRUE(finished.wait(30000)) << "an import did not come back";
    }

    // Declared first, so it is destroyed last: the folder is deleted only after the fixture has
    // let go of the defaults.
    QTemporaryDir root;
    std::shared_ptr<DefaultsStore> defaults;
    QString folder;
    // Its 120 by 80 pixels and its byte length are the measured values that a correct record must
    // hold in the tests below.
    const QByteArray photo = encoded(halves(120, 80, Qt::darkGreen, Qt::white), "JPG", 90);
};

TEST_F(WallpaperStore, RestoresACurrentRecordAndCorrectsOneThatDisagreesWithItsFile)
{
    ASSERT_TRUE(writeBytes(canonical(), photo));
    // The one record that agrees with the file. Every case below has to end with exactly these
    // bytes stored, whatever it started from.
    const QByteArray exact = recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80);
    struct Case {
        const char* name;
        QByteArray record;
    };
    // The second case claims 12 bytes, the third a picture 20 times as large in each direction. In
    // both, the name and version are valid, so the wallpaper is kept and only the measurements are
    // rewritten.
    const Case cases[] = {
        {"as measured", exact},
        {"wrong byte count", recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), 12, 120, 80)},
        {"wrong pixel size", recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 2400, 1600)},
    };
    for (const Case& c : cases) {
        storeRecord(c.record);
        const auto store = open();
        EXPECT_TRUE(store->hasWallpaper()) << c.name;
        EXPECT_EQ(store->image().size(), QSize(120, 80)) << c.name;
        // A correction is silent, unlike a migration, which reports that the storage was updated.
        EXPECT_EQ(store->userMessage(), QString()) << c.name;
        EXPECT_FALSE(store->messageIsError()) << c.name;
        EXPECT_EQ(storedRecord(), exact) << c.name;
        EXPECT_EQ(*store->metadata(), *json::decodeJson<VelmoraWallpaperMetadata>(exact)) << c.name;
        // The URL's path starts with a slash, while the provider looks images up by the bare
        // identifier, so the first character is dropped.
        EXPECT_EQ(wallpaper_image_provider::published(store->imageSource().path().mid(1)).size(), QSize(120, 80)) << c.name;
    }
}

TEST_F(WallpaperStore, LeavesAFileWithoutARecordAlone)
{
    ASSERT_TRUE(writeBytes(canonical(), photo));
    const auto store = open();
    EXPECT_FALSE(store->hasWallpaper());
    EXPECT_FALSE(store->hasImage());
    EXPECT_TRUE(store->imageSource().isEmpty());
    EXPECT_EQ(store->userMessage(), QString());
    // Without a record the file is neither adopted nor cleaned up.
    EXPECT_TRUE(QFile::exists(canonical()));
}

TEST_F(WallpaperStore, FallsBackToTheAtmosphereForABadRecordOrAMissingFile)
{
    // Beside the folder: a record must never lead here.
    const QString outside = root.filePath(QStringLiteral("outside.jpg"));
    struct Case {
        const char* name;
        QByteArray record;
        // The file the record names, written before the store is made (empty: none).
        QString namedFile;
        QByteArray namedBytes;
        QString message;
        // Whether the canonical file is gone afterwards.
        bool canonicalDeleted;
    };
    // 4 × 1024 × 1024 is 4194304, so this is one byte more than 4 MiB.
    const QByteArray big(4194305, 'x');
    // Two groups. A record that cannot be decoded, has an unknown version or an unusable name is
    // invalid, and the canonical file goes with it. A readable record whose file is missing or
    // unusable is unavailable: the file it names is deleted and the canonical one stays. The path
    // out of the folder carries version 0, which shows that an older record gets no exemption from
    // the name check.
    const Case cases[] = {
        {"version 2", recordBytes(2, QStringLiteral("overview-wallpaper-v1.jpg"), 1, 1, 1), {}, {}, kInvalid, true},
        {"version -1", recordBytes(-1, QStringLiteral("overview-wallpaper-v1.jpg"), 1, 1, 1), {}, {}, kInvalid, true},
        {"empty name", recordBytes(1, QString(), 1, 1, 1), {}, {}, kInvalid, true},
        {"dot", recordBytes(1, QStringLiteral("."), 1, 1, 1), {}, {}, kInvalid, true},
        {"dot dot", recordBytes(1, QStringLiteral(".."), 1, 1, 1), {}, {}, kInvalid, true},
        {"a path out of the folder", recordBytes(0, QStringLiteral("../outside.jpg"), 1, 1, 1), {}, {}, kInvalid, true},
        {"a path into a subfolder", recordBytes(1, QStringLiteral("sub/x.jpg"), 1, 1, 1), {}, {}, kInvalid, true},
        {"no JSON", QByteArray("{\"schemaVersion\":1"), {}, {}, kInvalid, true},
        {"a key missing", QByteArray(R"({"schemaVersion":1,"fileName":"overview-wallpaper-v1.jpg"})"), {}, {}, kInvalid, true},
        {"its file missing", recordBytes(1, QStringLiteral("other.jpg"), 1, 1, 1), {}, {}, kUnavailable, false},
        {"its file empty", recordBytes(1, QStringLiteral("other.jpg"), 1, 1, 1), QStringLiteral("other.jpg"), {}, kUnavailable, false},
        {"its file one byte too long", recordBytes(1, QStringLiteral("other.jpg"), 1, 1, 1), QStringLiteral("other.jpg"), big, kUnavailable, false},
        {"its file no picture", recordBytes(1, QStringLiteral("other.jpg"), 1, 1, 1), QStringLiteral("other.jpg"), "text", kUnavailable, false},
    };
    for (const Case& c : cases) {
        // Written again in each round, because a previous round may have deleted the canonical
        // file.
        ASSERT_TRUE(writeBytes(canonical(), photo));
        ASSERT_TRUE(writeBytes(outside, photo));
        // The case with the missing file leaves this empty although its record names other.jpg. It
        // comes before the cases that create that file, so nothing is there to be found.
        if (!c.namedFile.isEmpty()) {
            ASSERT_TRUE(writeBytes(inFolder(c.namedFile), c.namedBytes));
        }
        storeRecord(c.record);

        const auto store = open();
        EXPECT_FALSE(store->hasImage()) << c.name;
        EXPECT_FALSE(store->metadata()) << c.name;
        EXPECT_EQ(store->userMessage(), c.message) << c.name;
        EXPECT_TRUE(store->messageIsError()) << c.name;
        // With the record gone, the next start has nothing to reject and would not repeat the
        // message.
        EXPECT_FALSE(defaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey))) << c.name;
        EXPECT_EQ(QFile::exists(canonical()), !c.canonicalDeleted) << c.name;
        EXPECT_TRUE(QFile::exists(outside)) << c.name;
        if (!c.namedFile.isEmpty()) {
            EXPECT_FALSE(QFile::exists(inFolder(c.namedFile))) << c.name << ": the unavailable file is deleted";
        }
    }
}

TEST_F(WallpaperStore, MigratesAnOlderRecordToTheCanonicalFile)
{
    // Version 0 naming the canonical file: rewritten in place.
    ASSERT_TRUE(writeBytes(canonical(), photo));
    // The sizes of 1 are deliberately wrong: the new record must come from measuring the file, not
    // from copying the old values.
    storeRecord(recordBytes(0, QStringLiteral("overview-wallpaper-v1.jpg"), 1, 1, 1));
    {
        const auto store = open();
        EXPECT_TRUE(store->hasWallpaper());
        EXPECT_EQ(store->userMessage(), kUpdated);
        EXPECT_FALSE(store->messageIsError());
        EXPECT_EQ(QFile(canonical()).size(), photo.size());
        EXPECT_EQ(storedRecord(), recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80));
        // The test wrote this file without setting any permissions, so the owner-only mode comes
        // from the store.
        EXPECT_EQ(modeOf(canonical()), 0600u);
    }

    // A current record naming another file: its data moves to the canonical file.
    ASSERT_TRUE(QFile::remove(canonical()));
    ASSERT_TRUE(writeBytes(inFolder(QStringLiteral("older.jpg")), photo));
    // Version and measurements are already right here, so the name alone is what triggers the
    // migration.
    storeRecord(recordBytes(1, QStringLiteral("older.jpg"), photo.size(), 120, 80));
    const auto store = open();
    EXPECT_TRUE(store->hasWallpaper());
    EXPECT_EQ(store->userMessage(), kUpdated);
    // The old file is deleted, so the picture is not left in the folder twice.
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("older.jpg"))));
    QFile moved(canonical());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // Identical bytes: the picture is moved as it is, not compressed a second time, which would
    // lose quality.
    EXPECT_EQ(moved.readAll(), photo);
    EXPECT_EQ(storedRecord(), recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80));
}

TEST_F(WallpaperStore, FallsBackWhenTheMigrationCannotWrite)
{
    // A folder where the canonical file would go: the write cannot replace it.
    ASSERT_TRUE(QDir().mkpath(inFolder(QStringLiteral("overview-wallpaper-v1.jpg/inside"))));
    // The source is a good picture, so only the blocked destination can make this migration fail.
    ASSERT_TRUE(writeBytes(inFolder(QStringLiteral("older.jpg")), photo));
    storeRecord(recordBytes(1, QStringLiteral("older.jpg"), photo.size(), 120, 80));
    const auto store = open();
    EXPECT_FALSE(store->hasImage());
    EXPECT_EQ(store->userMessage(), kUpdateFailed);
    EXPECT_TRUE(store->messageIsError());
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
    // The old file is kept when the write fails, since it is the only copy of the picture, even
    // though its record is dropped.
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("older.jpg"))));
}

TEST_F(WallpaperStore, ImportsAPhotoOffTheMainThreadAndRestoresItNextTime)
{
    // The folder made by the fixture is removed so that the import has to create it, and the mode
    // checked below is the one the store gives it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString chosen = root.filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(writeBytes(chosen, encoded(halves(300, 200, Qt::red, Qt::blue), "PNG")));

    auto store = open();
    QSignalSpy finished(store.get(), &VelmoraWallpaperStore::importFinished);
    store->importWallpaper(chosen);
    // Checked before the event loop runs again in awaitImports, so the import still counts as
    // pending and any earlier message is already cleared.
    EXPECT_TRUE(store->isImporting());
    EXPECT_EQ(store->userMessage(), QString());
    awaitImports(finished, 1);

    EXPECT_FALSE(store->isImporting());
    // The first argument of the first emission, which tells whether the import succeeded.
    EXPECT_TRUE(finished.first().first().toBool());
    ASSERT_TRUE(store->hasWallpaper());
    EXPECT_EQ(store->image().size(), QSize(300, 200));
    EXPECT_EQ(store->userMessage(), kSaved);
    EXPECT_FALSE(store->messageIsError());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(canonical()), 0600u);
    // The record describes the file as saved, not the PNG that was chosen.
    EXPECT_EQ(QFileInfo(canonical()).size(), store->metadata()->byteCount);
    EXPECT_EQ(*json::decodeJson<VelmoraWallpaperMetadata>(storedRecord()), *store->metadata());
    // Kept so that the next store's URL can be compared with it, and so that the old one can be
    // looked up after its store is gone.
    const QUrl first = store->imageSource();
    EXPECT_EQ(wallpaper_image_provider::published(first.path().mid(1)).size(), QSize(300, 200));

    // The next start finds it as it was left, without a message.
    store = open();
    EXPECT_TRUE(store->hasWallpaper());
    EXPECT_EQ(store->image().size(), QSize(300, 200));
    EXPECT_EQ(store->userMessage(), QString());
    // Each image gets a URL of its own, and the replaced one is no longer served.
    EXPECT_NE(store->imageSource(), first);
    // By now the assignment above has destroyed the first store, and its image has left the
    // provider.
    EXPECT_TRUE(wallpaper_image_provider::published(first.path().mid(1)).isNull());
}

TEST_F(WallpaperStore, KeepsThePreviousWallpaperWhenAPhotoIsRefusedOrCannotBeSaved)
{
    ASSERT_TRUE(writeBytes(canonical(), photo));
    storeRecord(recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80));
    // Noise hardly compresses, so 50 by 50 pixels give several thousand bytes. Half of them still
    // hold an intact header with the picture size, and the damage only shows while the pixels are
    // being decoded.
    const QByteArray png = encoded(noise(50, 50), "PNG");
    const QString truncated = root.filePath(QStringLiteral("truncated.png"));
    ASSERT_TRUE(writeBytes(truncated, png.left(png.size() / 2)));
    const QString huge = root.filePath(QStringLiteral("huge.png"));
    // 400 million pixels, yet the file is small: each row is 2501 equal bytes (one filter byte and
    // 20000 / 8), about 50 MB that compress to tens of kilobytes. The limit on file size therefore
    // cannot be what refuses it.
    ASSERT_TRUE(writeBytes(huge, oneBitPng(20000, 20000)));
    const QString oversized = root.filePath(QStringLiteral("oversized.jpg"));
    {
        QFile file(oversized);
        // 24 × 1024 × 1024 is 25165824, so this is one byte over the limit. The content is no
        // picture, and still the message speaks of the size, not of an unreadable photo. The block
        // closes the file before the store opens it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(25165825));
    }
    struct Case {
        const char* name;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {"a truncated PNG", truncated, kUnreadable},
        {"a 20,000 pixel square", huge, kUnreadable},
        {"a file that is gone", root.filePath(QStringLiteral("gone.png")), kUnreadable},
        {"over 24 MB", oversized,
         QStringLiteral("That photo is too large. Choose an image smaller than 24 MB. Your current background is unchanged.")},
    };
    const auto store = open();
    ASSERT_TRUE(store->hasWallpaper());
    // The cache key identifies the image data itself, so even replacing it with an equal picture
    // would be noticed.
    const qint64 before = store->image().cacheKey();
    const QByteArray record = storedRecord();
    for (const Case& c : cases) {
        // A new spy for each case, because awaitImports counts from the spy's creation and an old
        // one would already satisfy the count.
        QSignalSpy finished(store.get(), &VelmoraWallpaperStore::importFinished);
        store->importWallpaper(c.path);
        awaitImports(finished, 1);
        EXPECT_EQ(store->userMessage(), c.message) << c.name;
        EXPECT_TRUE(store->messageIsError()) << c.name;
        EXPECT_EQ(store->image().cacheKey(), before) << c.name;
        EXPECT_EQ(storedRecord(), record) << c.name;
        QFile file(canonical());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is compared as well as the record, since a refused import must not have touched
        // either.
        EXPECT_EQ(file.readAll(), photo) << c.name;
    }

    // A folder that cannot be made: the photo is fine, saving it is not.
    QTemporaryDir other;
    // A regular file as the parent makes creating the folder fail for any user, including root,
    // whom missing write permission would not stop.
    const QString blocked = other.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeBytes(blocked, "a file where the folder would be"));
    // Separate defaults, so that this store does not start from the record the fixture saved
    // above.
    auto otherDefaults = std::make_shared<DefaultsStore>(other.filePath(QStringLiteral("defaults.json")));
    VelmoraWallpaperStore unsaved(otherDefaults, blocked + QStringLiteral("/Appearance"));
    QSignalSpy finished(&unsaved, &VelmoraWallpaperStore::importFinished);
    ASSERT_TRUE(writeBytes(root.filePath(QStringLiteral("fine.jpg")), photo));
    unsaved.importWallpaper(root.filePath(QStringLiteral("fine.jpg")));
    awaitImports(finished, 1);
    EXPECT_EQ(unsaved.userMessage(),
              QStringLiteral("Velmora could not save that wallpaper locally. Your current background is unchanged."));
    EXPECT_TRUE(unsaved.messageIsError());
    EXPECT_FALSE(unsaved.hasImage());
    // No record may be written for a file that was never saved, or the next start would report it
    // as unavailable.
    EXPECT_FALSE(otherDefaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
}

TEST_F(WallpaperStore, DropsAnOlderImportOnceANewerOneStarted)
{
    const QString first = root.filePath(QStringLiteral("first.jpg"));
    const QString second = root.filePath(QStringLiteral("second.jpg"));
    // Different sizes, 64 by 64 and 32 by 16, let the checks below tell which photo ended up in
    // the store.
    ASSERT_TRUE(writeBytes(first, encoded(halves(64, 64, Qt::red, Qt::red), "JPG")));
    ASSERT_TRUE(writeBytes(second, encoded(halves(32, 16, Qt::blue, Qt::blue), "JPG")));

    auto store = open();
    // The first photo's reduction is held back until the second has been saved.
    std::promise<void> release;
    // A shared future can be copied, which keeps the lambda that captures it copyable too.
    std::shared_future<void> released = release.get_future().share();
    store->setPreparer([first, released](const QString& path) {
        // Only the first photo waits. This relies on the preparer running off the calling thread,
        // or importWallpaper(first) would never return, and on the second import being able to run
        // while the first is blocked.
        if (path == first)
            released.wait();
        return wallpaper_image::prepareWallpaper(path);
    });
    QSignalSpy finished(store.get(), &VelmoraWallpaperStore::importFinished);
    store->importWallpaper(first);
    store->importWallpaper(second);
    awaitImports(finished, 1);
    // The first signal to arrive belongs to the second photo, as the first is still held back.
    EXPECT_TRUE(finished.at(0).first().toBool());
    EXPECT_EQ(store->image().size(), QSize(32, 16));
    // The older one still runs.
    EXPECT_TRUE(store->isImporting());

    // Lets the older import finish after the newer one has been saved, the order in which it could
    // overwrite the newer result.
    release.set_value();
    awaitImports(finished, 2);
    // A dropped import still reports back, with false. That is what allows isImporting to end and
    // a waiting caller to go on.
    EXPECT_FALSE(finished.at(1).first().toBool());
    EXPECT_FALSE(store->isImporting());
    EXPECT_EQ(store->image().size(), QSize(32, 16));
    EXPECT_EQ(store->metadata()->pixelWidth, 32);
    // Read from the disk, because the older photo must not have replaced the file either, even if
    // the store still shows the right image.
    EXPECT_EQ(QImage(canonical()).size(), QSize(32, 16));
    // The dropped import reports no error, so the message of the successful one stays.
    EXPECT_EQ(store->userMessage(), kSaved);
}

TEST_F(WallpaperStore, RemovesOnlyTheCanonicalFileAndKeepsTheOverlay)
{
    ASSERT_TRUE(writeBytes(canonical(), photo));
    ASSERT_TRUE(writeBytes(inFolder(QStringLiteral("keep.jpg")), photo));
    storeRecord(recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80));
    const auto store = open();
    // Both values differ from the defaults of true and 0.3, so a removal that reset the overlay
    // would show.
    store->setOverlayIntensity({false, 0.7});
    // Copied before the removal, which empties the store's URL, to check that the provider has
    // stopped serving the image.
    const QUrl shown = store->imageSource();

    store->remove();
    EXPECT_FALSE(store->hasImage());
    EXPECT_FALSE(store->metadata());
    EXPECT_TRUE(store->imageSource().isEmpty());
    EXPECT_TRUE(wallpaper_image_provider::published(shown.path().mid(1)).isNull());
    EXPECT_EQ(store->userMessage(), kRemoved);
    EXPECT_FALSE(store->messageIsError());
    EXPECT_FALSE(QFile::exists(canonical()));
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("keep.jpg"))));
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
    EXPECT_EQ(store->overlayPreferences(), (VelmoraWallpaperOverlayPreferences{false, 0.7}));

    // Without a file the record still goes and the same line shows.
    storeRecord(recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), 1, 1, 1));
    // The store has nothing in memory and no file on disk at this point. A missing file therefore
    // counts as removed and not as a failure.
    store->remove();
    EXPECT_EQ(store->userMessage(), kRemoved);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
}

TEST_F(WallpaperStore, KeepsTheWallpaperWhenItsFileCannotBeDeleted)
{
    ASSERT_TRUE(writeBytes(inFolder(QStringLiteral("older.jpg")), photo));
    storeRecord(recordBytes(1, QStringLiteral("overview-wallpaper-v1.jpg"), photo.size(), 120, 80));
    ASSERT_TRUE(writeBytes(canonical(), photo));
    const auto store = open();
    // The wallpaper has to be restored before its file is swapped, so that there is something in
    // memory for the failed removal to keep.
    ASSERT_TRUE(store->hasWallpaper());
    // Something that is not a file stands where the wallpaper was.
    ASSERT_TRUE(QFile::remove(canonical()));
    // The folder is not empty, so it can be deleted neither as a file nor as an empty folder.
    ASSERT_TRUE(QDir().mkpath(canonical() + QStringLiteral("/inside")));
    store->remove();
    EXPECT_EQ(store->userMessage(), QStringLiteral("Velmora could not remove the local wallpaper."));
    EXPECT_TRUE(store->messageIsError());
    // Image and record both stay when the deletion fails, so the user can try again and the store
    // does not claim a removal that did not happen.
    EXPECT_TRUE(store->hasWallpaper());
    EXPECT_TRUE(defaults->contains(QString::fromLatin1(VelmoraWallpaperStore::metadataKey)));
}

TEST_F(WallpaperStore, ShowsAnyOtherFailureAsTheUnreadablePhoto)
{
    const auto store = open();
    // The platform's own text is not passed on to the user. An error that is not one of the
    // wallpaper errors gets the general message.
    store->presentImportError(PlatformError{QStringLiteral("The chooser failed"), EIO});
    EXPECT_EQ(store->userMessage(), kUnreadable);
    EXPECT_TRUE(store->messageIsError());
    // A wallpaper error with a message of its own, which also replaces the one shown before.
    store->presentImportError(VelmoraWallpaperError::encodedImageTooLarge);
    EXPECT_EQ(store->userMessage(),
              QStringLiteral("That photo could not be reduced to Velmora\u2019s safe local size. Your current background is unchanged."));
}

TEST_F(WallpaperStore, NormalisesTheStoredOverlayWhenItLoads)
{
    const QString key = QString::fromLatin1(VelmoraWallpaperStore::overlayKey);
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        VelmoraWallpaperOverlayPreferences loaded;
        // What the key holds afterwards (none: removed).
        std::optional<QByteArray> after;
    };
    // Written in another key order than the encoder's, so a rewrite would show.
    const QByteArray half = R"({"intensity":0.5,"isEnabled":false})";
    // The intensity is limited to 0.1 to 1 and the switch is left alone: 5 becomes 1 and 0 becomes
    // 0.1, and both are written back. 0.5 needs no change, so its bytes stay exactly as stored. A
    // number where the switch belongs cannot be decoded, so the defaults of true and 0.3 apply and
    // the key is removed.
    const Case cases[] = {
        {"above the range", QByteArray(R"({"intensity":5,"isEnabled":false})"), {false, 1.0}, QByteArray(R"({"isEnabled":false,"intensity":1})")},
        {"zero", QByteArray(R"({"intensity":0,"isEnabled":true})"), {true, 0.1}, QByteArray(R"({"isEnabled":true,"intensity":0.1})")},
        {"within the range", half, {false, 0.5}, half},
        {"undecodable", QByteArray("{\"isEnabled\":1}"), {true, 0.3}, std::nullopt},
        {"nothing stored", std::nullopt, {true, 0.3}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Every round sets or clears the key, since the defaults are shared by all rounds and
        // would otherwise carry over the previous result.
        if (c.stored)
            ASSERT_TRUE(defaults->set(key, *c.stored));
        else
            ASSERT_TRUE(defaults->remove(key));
        const auto store = open();
        EXPECT_EQ(store->overlayPreferences(), c.loaded) << c.name;
        // Compares optionals, so an absent key is told apart from one that holds empty bytes.
        EXPECT_EQ(defaults->data(key), c.after) << c.name;
        // Repairing the overlay is silent, even when the stored value had to be discarded.
        EXPECT_EQ(store->userMessage(), QString()) << c.name;
    }
}

TEST_F(WallpaperStore, StoresTheOverlayAsGivenAndNormalisesItOnTheNextStart)
{
    const QString key = QString::fromLatin1(VelmoraWallpaperStore::overlayKey);
    auto store = open();
    QSignalSpy changed(store.get(), &VelmoraWallpaperStore::overlayPreferencesChanged);
    // 2 is above the range, and the setter neither limits nor rejects it: it is published and
    // stored as given.
    store->setOverlayIntensity({true, 2});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store->overlayIntensity(), 2);
    EXPECT_EQ(defaults->data(key), QByteArray(R"({"isEnabled":true,"intensity":2})"));

    // Not finite: published, but JSON cannot hold it, so the stored value stays.
    store->setOverlayIntensity({true, std::numeric_limits<double>::quiet_NaN()});
    // NaN is unequal to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(store->overlayIntensity()));
    EXPECT_EQ(defaults->data(key), QByteArray(R"({"isEnabled":true,"intensity":2})"));

    store = open();
    // The new store starts from the last value that could be stored, 2, and limits it to 1. The
    // NaN existed only in the previous store.
    EXPECT_EQ(store->overlayPreferences(), (VelmoraWallpaperOverlayPreferences{true, 1.0}));
    EXPECT_EQ(defaults->data(key), QByteArray(R"({"isEnabled":true,"intensity":1})"));
}

TEST(WallpaperStoreNames, AcceptsOnlyOneNameInsideTheFolder)
{
    // A leading dot is allowed, but not the two names that mean the folder itself and its parent.
    // Any slash is refused, even at the end. The name with a null character is refused too: system
    // calls end a path there, so "a", null, "b" would open the file "a".
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("overview-wallpaper-v1.jpg"), true}, {QStringLiteral("old wallpaper.jpeg"), true},
        {QStringLiteral(".hidden.jpg"), true},             {QString(), false},
        {QStringLiteral("."), false},                      {QStringLiteral(".."), false},
        {QStringLiteral("a/b.jpg"), false},                {QStringLiteral("../x.jpg"), false},
        {QStringLiteral("/etc/passwd"), false},            {QStringLiteral("dir/"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(VelmoraWallpaperStore::isSafeFileName(name), safe) << name.toStdString();
}

TEST(WallpaperStoreFolder, LivesInTheApplicationSupportFolder)
{
    QTemporaryDir data;
    // Set before the call, so that the result depends on this temporary folder and not on the
    // account running the test.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    EXPECT_EQ(VelmoraWallpaperStore::defaultDirectory(), data.path() + QStringLiteral("/velmora/Appearance"));
    // The environment belongs to the whole process, so the variable must not go on pointing at a
    // folder that is about to be deleted.
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace velmora
