// The wallpaper card on screen over a real store, folder and defaults file: choosing a photo goes
// through the application's real file chooser (Qt's dialog, answered as a user would), the
// progress line and disabled buttons show while the photo is prepared, the preview, overlay switch,
// intensity row and remove button follow the store, failures show in the error colour with the
// previous photo kept, and removing returns the card to its first state. Screenshots of each state
// go to the build's screenshots folder.

#include "VelmoraRelay/atmosphere/velmora_wallpaper_image_provider.h"
#include "VelmoraRelay/atmosphere/velmora_wallpaper_store.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "support/backdrop_contrast_check.h"
#include "support/language_scope.h"
#include "support/qml_offscreen.h"
#include "wallpaper_test_images.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

namespace velmora {
namespace {

using namespace wallpaper_test;
using testing::QmlOffscreen;

// The main window's view as the card uses it.
class WallpaperHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool atmosphereEnabled MEMBER atmosphereEnabled NOTIFY changed)
    Q_PROPERTY(bool showsWallpaperPicker MEMBER showsWallpaperPicker NOTIFY changed)

public:
    bool atmosphereEnabled = true;
    bool showsWallpaperPicker = false;

signals:
    void changed();
};

// The palette, as the main window's style gives it.
class WallpaperStyle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)

public:
    QColor text() const { return Qt::white; }
    QColor secondaryText() const { return QColor(0xae, 0xae, 0xb2); }
    Q_INVOKABLE double enabledOpacity(bool enabled) const { return enabled ? 1 : 0.4; }
    Q_INVOKABLE QColor messageColorFor(const QString& kind) const
    {
        return kind == u"error" ? QColor(0xff, 0x69, 0x61) : secondaryText();
    }
};

constexpr char kWallpaperScene[] = R"(
import QtQuick
import Velmora.Atmosphere
Rectangle {
    required property QtObject wallpaperStore
    required property QtObject host
    required property QtObject appearanceStyle
    color: "#1c1c1e"
    VelmoraWallpaperSettingsCard {
        x: 32
        y: 32
        width: 392
        store: wallpaperStore
        settings: host
        style: appearanceStyle
    }
}
)";

QFileDialog* shownChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()
            && dialog->objectName() == QStringLiteral("velmoraFolderPanel"))
            return dialog;
    }
    return nullptr;
}

class WallpaperCard : public test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        store = std::make_unique<VelmoraWallpaperStore>(defaults, dir.filePath(QStringLiteral("Appearance")));
        // Each photo's reduction waits for the test to let it go, so the importing state can be seen.
        store->setPreparer([gate = gate](const QString& path) {
            gate->wait();
            return wallpaper_image::prepareWallpaper(path);
        });
        photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(writeBytes(photo, encoded(halves(600, 200, QColor(0xd0, 0x20, 0x20), QColor(0x20, 0x40, 0xd0)), "PNG")));
        load();
    }
    // Shows the card over the store (again: as the page is built anew in another language).
    void load()
    {
        offscreen = std::make_unique<QmlOffscreen>();
        wallpaper_image_provider::install(offscreen->engine());
        ASSERT_TRUE(offscreen->loadSource(kWallpaperScene,
                                          {{QStringLiteral("wallpaperStore"), QVariant::fromValue<QObject*>(store.get())},
                                           {QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)},
                                           {QStringLiteral("appearanceStyle"), QVariant::fromValue<QObject*>(&style)}},
                                          QSize(456, 560)))
            << offscreen->errors().join(u'\n').toStdString();
        awaitPreview();
    }
    // The preview's picture is read by a loader thread.
    void awaitPreview()
    {
        QQuickItem* image = offscreen->find(QStringLiteral("Appearance.Wallpaper.Image"));
        for (int i = 0; i < 500 && image && image->isVisible() && image->property("status").toInt() != 1; ++i)
            QTest::qWait(10);
        settle();
    }
    void TearDown() override
    {
        open();
        if (QFileDialog* dialog = shownChooser())
            dialog->reject();
        offscreen.reset();
        store.reset();
        LanguageTest::TearDown();
    }

    // Lets the reductions through from now on.
    void open()
    {
        if (!opened) {
            opened = true;
            release.set_value();
        }
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        offscreen->grab();
    }
    QQuickItem* find(const char* name) const
    {
        QQuickItem* item = offscreen->find(QString::fromLatin1(name));
        return item && item->isVisible() ? item : nullptr;
    }
    bool shows(const char* name) const { return find(name) != nullptr; }
    QString text(const char* name) const { return find(name) ? find(name)->property("text").toString() : QString(); }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        offscreen->click(at);
        settle();
    }
    // Picks `path` in the chooser the card opened, as a user would.
    void pick(const QString& path)
    {
        QFileDialog* dialog = shownChooser();
        ASSERT_TRUE(dialog) << "no file chooser is shown";
        // Typed into the name field, as a user with the field focused would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_FALSE(dialog->isVisible()) << "the chooser refused " << path.toStdString();
        settle();
    }
    void awaitImport()
    {
        QSignalSpy finished(store.get(), &VelmoraWallpaperStore::importFinished);
        open();
        // An import let through earlier may have come back while the chooser closed.
        while (store->isImporting())
            ASSERT_TRUE(finished.wait(30000)) << "the import did not come back";
        awaitPreview();
    }
    void screenshot(const char* name) { EXPECT_FALSE(offscreen->saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name; }
    QColor colorOf(const char* name) const { return find(name)->property("color").value<QColor>(); }
    // The page puts the card in its translucent chrome over the atmosphere or a wallpaper: the
    // faults of the store's status line over each.
    QStringList unreadableMessage()
    {
        settle();
        return testing::unreadableOverBackdrops(find("Appearance.Wallpaper"), testing::Placement::inCard,
                                                {QStringLiteral("Appearance.Wallpaper.Message")});
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<VelmoraWallpaperStore> store;
    WallpaperHost host;
    WallpaperStyle style;
    std::unique_ptr<QmlOffscreen> offscreen;
    QString photo;
    std::promise<void> release;
    std::shared_ptr<std::shared_future<void>> gate = std::make_shared<std::shared_future<void>>(release.get_future().share());
    bool opened = false;
};

TEST_F(WallpaperCard, ChoosingAPhotoShowsProgressThenThePhotoAndItsControls)
{
    // No wallpaper: the heading, "Choose image…" and the footnote only.
    EXPECT_EQ(text("Appearance.Wallpaper.Heading"), QStringLiteral("Wallpaper"));
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Choose image…"));
    for (const char* hidden : {"Appearance.Wallpaper.Preview", "Appearance.Wallpaper.ShowTheme", "Appearance.Wallpaper.Intensity",
                               "Appearance.Wallpaper.Remove", "Appearance.Wallpaper.Progress", "Appearance.Wallpaper.Message"})
        EXPECT_FALSE(shows(hidden)) << hidden;
    EXPECT_EQ(text("Appearance.Wallpaper.Footnote"), QStringLiteral("Saved privately on this computer. Removing it restores your theme."));
    QQuickItem* card = find("Appearance.Wallpaper");
    QQuickItem* chooseButton = find("Appearance.Wallpaper.Choose");
    EXPECT_DOUBLE_EQ(chooseButton->mapToItem(card, QPointF(chooseButton->width(), 0)).x(), card->width());
    screenshot("wallpaper_card_empty");

    // The chooser offers pictures only, and is marked as shown while it is up.
    click("Appearance.Wallpaper.Choose");
    ASSERT_TRUE(shownChooser());
    EXPECT_TRUE(host.showsWallpaperPicker);
    EXPECT_EQ(shownChooser()->fileMode(), QFileDialog::ExistingFile);
    const QString filter = shownChooser()->nameFilters().value(0);
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Images ("))) << filter.toStdString();
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    pick(photo);
    EXPECT_FALSE(host.showsWallpaperPicker);

    // Preparing: the progress line, the choose button disabled.
    ASSERT_TRUE(store->isImporting());
    ASSERT_TRUE(shows("Appearance.Wallpaper.Progress"));
    EXPECT_EQ(text("Appearance.Wallpaper.ProgressText"), QStringLiteral("Preparing wallpaper…"));
    EXPECT_FALSE(find("Appearance.Wallpaper.Choose")->isEnabled());
    EXPECT_FALSE(shows("Appearance.Wallpaper.Message"));
    screenshot("wallpaper_card_preparing");

    awaitImport();
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Replace image…"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Choose")->isEnabled());
    EXPECT_FALSE(shows("Appearance.Wallpaper.Progress"));
    EXPECT_EQ(text("Appearance.Wallpaper.Message"), QStringLiteral("Wallpaper saved on this device."));
    EXPECT_EQ(colorOf("Appearance.Wallpaper.Message"), style.secondaryText());
    {
        const QStringList faults = unreadableMessage();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }

    // The preview: 100 high across the card, the photo cropped to fill it.
    QQuickItem* preview = find("Appearance.Wallpaper.Preview");
    ASSERT_TRUE(preview);
    EXPECT_DOUBLE_EQ(preview->height(), 100);
    EXPECT_DOUBLE_EQ(preview->width(), card->width());
    const QImage frame = offscreen->grab();
    const QPointF left = preview->mapToScene(QPointF(preview->width() * 0.2, 50));
    const QPointF right = preview->mapToScene(QPointF(preview->width() * 0.8, 50));
    EXPECT_GT(frame.pixelColor(left.toPoint()).red(), 150);
    EXPECT_GT(frame.pixelColor(right.toPoint()).blue(), 150);

    EXPECT_TRUE(find("Appearance.Wallpaper.ShowTheme")->property("checked").toBool());
    ASSERT_TRUE(shows("Appearance.Wallpaper.Intensity"));
    EXPECT_TRUE(find("Appearance.Wallpaper.Intensity")->isEnabled());
    EXPECT_EQ(text("Appearance.Wallpaper.IntensityValue"), QLocale().toString(30) + QLocale().percent());
    EXPECT_TRUE(shows("Appearance.Wallpaper.Remove"));
    screenshot("wallpaper_card_with_photo");

    // The slider stores a normalised intensity, the switch keeps it.
    QQuickItem* slider = find("Appearance.Wallpaper.IntensitySlider");
    offscreen->click(slider->mapToScene(QPointF(slider->width() * 0.75, slider->height() / 2)));
    settle();
    EXPECT_GT(store->overlayIntensity(), 0.6);
    EXPECT_LE(store->overlayIntensity(), 1.0);
    EXPECT_TRUE(store->overlayEnabled());
    EXPECT_EQ(text("Appearance.Wallpaper.IntensityValue"),
              QLocale().toString(qRound(store->overlayIntensity() * 100)) + QLocale().percent());
    const double chosen = store->overlayIntensity();
    click("Appearance.Wallpaper.ShowTheme");
    EXPECT_EQ(store->overlayPreferences(), (VelmoraWallpaperOverlayPreferences{false, chosen}));
    EXPECT_FALSE(shows("Appearance.Wallpaper.Intensity"));
    click("Appearance.Wallpaper.ShowTheme");
    EXPECT_TRUE(store->overlayEnabled());

    // With the background off the row stays, disabled.
    host.atmosphereEnabled = false;
    emit host.changed();
    settle();
    ASSERT_TRUE(shows("Appearance.Wallpaper.Intensity"));
    EXPECT_FALSE(find("Appearance.Wallpaper.Intensity")->isEnabled());
    screenshot("wallpaper_card_background_off");
}

TEST_F(WallpaperCard, ARefusedPhotoShowsInTheErrorColourAndRemovingReturnsToTheStart)
{
    open();
    click("Appearance.Wallpaper.Choose");
    pick(photo);
    awaitImport();
    ASSERT_TRUE(store->hasWallpaper());
    const qint64 shown = store->image().cacheKey();

    const QByteArray png = encoded(noise(40, 40), "PNG");
    const QString truncated = dir.filePath(QStringLiteral("truncated.png"));
    ASSERT_TRUE(writeBytes(truncated, png.left(png.size() / 2)));
    click("Appearance.Wallpaper.Choose");
    pick(truncated);
    awaitImport();
    EXPECT_EQ(text("Appearance.Wallpaper.Message"),
              QStringLiteral("That photo could not be read. Your current background is unchanged."));
    EXPECT_EQ(colorOf("Appearance.Wallpaper.Message"), style.messageColorFor(QStringLiteral("error")));
    {
        const QStringList faults = unreadableMessage();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    EXPECT_EQ(store->image().cacheKey(), shown);
    EXPECT_TRUE(shows("Appearance.Wallpaper.Preview"));
    screenshot("wallpaper_card_refused");

    // A cancelled chooser changes nothing.
    click("Appearance.Wallpaper.Choose");
    ASSERT_TRUE(shownChooser());
    shownChooser()->reject();
    settle();
    EXPECT_FALSE(host.showsWallpaperPicker);
    EXPECT_FALSE(store->isImporting());
    EXPECT_TRUE(store->messageIsError());

    click("Appearance.Wallpaper.Remove");
    EXPECT_FALSE(store->hasImage());
    EXPECT_EQ(text("Appearance.Wallpaper.Choose"), QStringLiteral("Choose image…"));
    EXPECT_FALSE(shows("Appearance.Wallpaper.Preview"));
    EXPECT_FALSE(shows("Appearance.Wallpaper.Remove"));
    EXPECT_EQ(text("Appearance.Wallpaper.Message"),
              QStringLiteral("Wallpaper removed. Your existing atmosphere setting is active again."));
    EXPECT_EQ(colorOf("Appearance.Wallpaper.Message"), style.secondaryText());
    screenshot("wallpaper_card_removed");
}

TEST_F(WallpaperCard, LongTranslationsWrapInsideTheCard)
{
    open();
    click("Appearance.Wallpaper.Choose");
    pick(photo);
    awaitImport();
    for (const char* code : {"th", "ja"}) {
        LanguageTest::choose(QString::fromLatin1(code));
        store->presentImportError(VelmoraWallpaperError::encodedImageTooLarge);
        load();
        // The texts are the tables' and fit the card's width.
        QQuickItem* card = find("Appearance.Wallpaper");
        EXPECT_NE(text("Appearance.Wallpaper.Heading"), QStringLiteral("Wallpaper")) << code;
        for (const char* name : {"Appearance.Wallpaper.Message", "Appearance.Wallpaper.Footnote", "Appearance.Wallpaper.Heading"}) {
            QQuickItem* item = find(name);
            ASSERT_TRUE(item) << name;
            EXPECT_LE(item->mapToItem(card, QPointF(item->width(), 0)).x(), card->width() + 0.5) << code << " " << name;
            EXPECT_LE(item->property("contentWidth").toDouble(), item->width() + 0.5) << code << " " << name;
        }
        screenshot(code == QByteArrayView("th") ? "wallpaper_card_thai" : "wallpaper_card_japanese");
    }
}

} // namespace
} // namespace velmora

#include "velmora_wallpaper_settings_card_test.moc"
