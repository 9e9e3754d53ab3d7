#pragma once

#include "VelmoraRelay/platform/defaults_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace velmora::test_support {

// A defaults domain of the test's own, in which the test chooses the application language.
class SurfaceLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(store);
        choose(QStringLiteral("en"));
    }
    void TearDown() override
    {
        choose(QStringLiteral("en"));
        DefaultsStore::overrideStandard(nullptr);
    }
    void choose(const QString& code) { ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), code).has_value()); }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

} // namespace velmora::test_support
