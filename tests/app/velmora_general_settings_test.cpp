#include "VelmoraRelay/app/velmora_general_settings_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTemporaryDir>

namespace velmora {
namespace {

class GeneralSettings : public ::testing::Test {
protected:
    void SetUp() override { DefaultsStore::overrideStandard(defaults); }
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults =
        std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
};

TEST_F(GeneralSettings, TheLanguagePickerStoresTheCodeAndRelabelsItself)
{
    VelmoraGeneralSettingsModel model(defaults);
    // A fresh install: the key is absent and "System" is chosen.
    EXPECT_EQ(model.selectedIndex(), 0);
    QStringList codes;
    for (const QVariant& option : model.options())
        codes << option.toMap().value(QStringLiteral("code")).toString();
    EXPECT_EQ(codes, (QStringList{"system", "en", "zh-Hans", "ja", "ko", "th", "vi"}));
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
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("ja"));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
    EXPECT_EQ(model.label(), localizedText(u"Language", VelmoraLanguage::japanese));
    EXPECT_NE(model.label(), QStringLiteral("Language"));
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("general_settings_japanese")).isEmpty());

    // A code that is none of the seven marks no option; choosing System stores "system".
    defaults->set(QStringLiteral("appLanguage"), QStringLiteral("fr"));
    EXPECT_EQ(model.selectedIndex(), -1);
    model.choose(QStringLiteral("system"));
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("system"));
    EXPECT_EQ(model.selectedIndex(), 0);
    model.choose(QStringLiteral("klingon"));
    EXPECT_EQ(defaults->string(QStringLiteral("appLanguage")), QStringLiteral("system"));
}

} // namespace
} // namespace velmora
