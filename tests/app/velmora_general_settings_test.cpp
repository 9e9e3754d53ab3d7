/*
 * Exercises the language picker of the general settings in two ways: the model with the QML view
 * bound to it, then the contrast of the picker's text in the dark palette. The fixture points the
 * standard defaults at a JSON file in a temporary folder, and the choice stored there under
 * "appLanguage" is the state that model, view and assertions share. A choice goes from the model
 * into the defaults, and the picker's index and the label have to follow. The contrast test puts
 * the controls into a state through their QML properties, looks up the colour behind the text with
 * the two helper functions and compares the two.
 */
#include "VelmoraRelay/app/settings/velmora_general_settings_model.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace velmora {
namespace {

class GeneralSettings : public ::testing::Test {
protected:
    // The override is static and would outlast the fixture object, so TearDown clears it.
    // GoogleTest runs TearDown before the members are destroyed, so the override is gone before
    // the temporary folder is.
    void SetUp() override { DefaultsStore::overrideStandard(defaults); }
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    QTemporaryDir dir;
    // Declared after `dir` because its initializer takes the file path from it; members are
    // destroyed in reverse, so this reference is released before the folder is deleted.
    std::shared_ptr<DefaultsStore> defaults =
        std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
};

TEST_F(GeneralSettings, TheLanguagePickerStoresTheCodeAndRelabelsItself)
{
    // Declared before the view further down: QML gets a plain pointer to this stack object, so the
    // view must be torn down first.
    VelmoraGeneralSettingsModel model(defaults);
    // A fresh install: the key is absent and "System" is chosen.
    EXPECT_EQ(model.selectedIndex(), 0);
    QStringList codes;
    for (const QVariant& option : model.options())
        codes << option.toMap().value(QStringLiteral("code")).toString();
    // The order counts as well as the content, because the picker's index is a position in this
    // list: "ja" stands at 3, the index expected after it is chosen.
    EXPECT_EQ(codes, (QStringList{"system", "en", "zh-Hans", "ja", "ko", "th", "vi"}));
    // The Japanese entry is titled in its own script although the chosen language is still System.
    EXPECT_EQ(model.options()[3].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("日本語"));

    testing::QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.App
Rectangle {
    id: root
    required property var generalModel
    color: "#22252b"
    VelmoraGeneralSettingsView { x: 32; y: 32; width: 360; model: root.generalModel }
}
)",
                                {{QStringLiteral("generalModel"), QVariant::fromValue<QObject*>(&model)}}, QSize(424, 110)))
        << view.errors().join(u'\n').toStdString();
    QQuickItem* picker = view.find(QStringLiteral("General.Language"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 0);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("general_settings_system")).isEmpty());

    int changes = 0;
    QObject::connect(&model, &VelmoraGeneralSettingsModel::changed, [&changes] { ++changes; });
    model.choose(QStringLiteral("ja"));
    // Lets queued updates reach the QML side before the picker's index is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("ja"));
    // At least one announcement is required; the exact number is left open.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
    EXPECT_EQ(model.label(), localizedText(u"Language", VelmoraLanguage::japanese));
    // The line above would also pass if the Japanese text were missing and both sides fell back to
    // English, so the English word is ruled out separately.
    EXPECT_NE(model.label(), QStringLiteral("Language"));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("general_settings_japanese")).isEmpty());

    // A code that is none of the seven marks no option; choosing System stores "system".
    defaults->set(QStringLiteral("appLanguage"), QStringLiteral("fr"));
    // The store was written past the model, so the model has to read the current text when asked.
    // With no match the index is -1, not 0, which would wrongly mark System.
    EXPECT_EQ(model.selectedIndex(), -1);
    model.choose(QStringLiteral("system"));
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("system"));
    EXPECT_EQ(model.selectedIndex(), 0);
    // An unknown code is refused by `choose`: the stored text stays "system".
    model.choose(QStringLiteral("klingon"));
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("system"));
}


// The colour an item is drawn on: the nearest visible filled rectangle under it (its own
// background first), else the window's.
QColor drawnOn(QQuickItem* item, const QColor& window)
{
    // Walks from the item up through its visual parents and returns the first fill found, so an
    // inner fill wins over an outer one.
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        const QVariant background = at->property("background");
        // An item without a `background` property yields an invalid variant, which converts to a
        // null pointer and falls through to the rectangle check.
        if (auto* fill = background.value<QQuickItem*>(); fill && fill->isVisible()) {
            const QColor colour = fill->property("color").value<QColor>();
            if (colour.isValid() && colour.alpha() > 0)
                return colour;
        }
        // The item itself is skipped here because its own `color` may be a text colour. For its
        // parents, a `radius` property tells a rectangle from a text, which has a `color` too.
        // Fully transparent fills are passed over.
        if (at != item && at->isVisible()) {
            const QColor colour = at->property("color").value<QColor>();
            if (at->metaObject()->indexOfProperty("radius") >= 0 && colour.isValid() && colour.alpha() > 0)
                return colour;
        }
    }
    return window;
}

// Depth first, parent before children. It follows visual children, not QObject children, since
// entries created by a list view hang below it visually.
QList<QQuickItem*> allItems(QQuickItem* root)
{
    QList<QQuickItem*> items{root};
    for (QQuickItem* child : root->childItems())
        items += allItems(child);
    return items;
}

// The language picker in the main window's dark palette: the closed box, the open pop-up and its
// current (highlighted) entry all keep their text readable, in English, Japanese and Thai.
TEST_F(GeneralSettings, TheLanguagePopUpIsReadableInTheDarkPalette)
{
    for (const char* code : {"en", "ja", "th"}) {
        defaults->set(QStringLiteral("appLanguage"), QString::fromLatin1(code));
        VelmoraGeneralSettingsModel model(defaults);
        testing::QmlOffscreen view;
        ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.App
Rectangle {
    id: root
    required property var generalModel
    color: VelmoraMainWindowStyle.canvas
    VelmoraGeneralSettingsView { x: 32; y: 24; width: 360; model: root.generalModel }
}
)",
                                    {{QStringLiteral("generalModel"), QVariant::fromValue<QObject*>(&model)}},
                                    QSize(424, 420)))
            << view.errors().join(u'\n').toStdString();
        // Applied before a colour is read, since the measurements are about this palette.
        VelmoraMainWindowStyle::applyControlPalette(view.window());
        const VelmoraMainWindowStyle style;
        QQuickItem* picker = view.find(QStringLiteral("General.Language"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->property("displayText").toString(), model.selectedTitle()) << code;

        // The closed box, at rest and pressed.
        QQuickItem* box = picker->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(box);
        for (bool pressed : {false, true}) {
            picker->setProperty("down", pressed);
            QCoreApplication::processEvents();
            const QColor text = box->property("color").value<QColor>();
            EXPECT_GE(contrastRatio(text, drawnOn(picker, style.canvas()), style.canvas()), 4.5)
                << code << " closed box, pressed " << pressed;
        }
        // Setting an invalid variant resets the property, so the box stops being held at the last
        // forced value, pressed, before the pop-up is opened.
        picker->setProperty("down", QVariant());

        // The open pop-up with its current entry highlighted.
        QObject* popup = picker->property("popup").value<QObject*>();
        ASSERT_TRUE(popup);
        QMetaObject::invokeMethod(popup, "open");
        picker->setProperty("highlightedIndex", model.selectedIndex());
        // `opened` turns true once the pop-up has finished opening, so the entries are not
        // inspected halfway through.
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return popup->property("opened").toBool(); }));
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(list);
        QQuickItem* popupBackground = popup->property("background").value<QQuickItem*>();
        const QColor popupColour = popupBackground ? popupBackground->property("color").value<QColor>() : style.canvas();
        int entries = 0;
        int highlighted = 0;
        for (QQuickItem* item : allItems(list)) {
            // The walk also returns items that are not entries; having both `highlighted` and
            // `text` picks out the entries.
            if (item->metaObject()->indexOfProperty("highlighted") < 0 || !item->property("text").isValid())
                continue;
            auto* label = item->property("contentItem").value<QQuickItem*>();
            if (!label || !item->isVisible())
                continue;
            ++entries;
            highlighted += item->property("highlighted").toBool();
            const QColor text = label->property("color").value<QColor>();
            EXPECT_GE(contrastRatio(text, drawnOn(item, popupColour), style.canvas()), 4.5)
                << code << " entry " << item->property("text").toString().toStdString() << ", highlighted "
                << item->property("highlighted").toBool();
        }
        // Seven entries, one for each language code. Without this count the contrast checks above
        // would pass even if the walk found no entry; the next count shows that the highlighted
        // state was measured too.
        EXPECT_EQ(entries, 7) << code;
        EXPECT_EQ(highlighted, 1) << code;
        EXPECT_FALSE(view.saveScreenshot(QStringLiteral("language_popup_%1").arg(QLatin1String(code))).isEmpty());
    }
}

} // namespace
} // namespace velmora
