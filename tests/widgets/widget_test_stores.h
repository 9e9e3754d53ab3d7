#pragma once

// English texts and defaults suites of a test's own for the widget surfaces: the standard
// defaults (the application language) and the application-group suite (the stored overview mode
// and the widget colours), put back when the test ends.

#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <memory>

namespace velmora::testing {

struct WidgetTestStores {
    WidgetTestStores()
        : standard(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")))),
          suite(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group.json"))))
    {
        DefaultsStore::overrideStandard(standard);
        DefaultsStore::overrideAppGroup(suite);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    ~WidgetTestStores()
    {
        DefaultsStore::overrideStandard(nullptr);
        DefaultsStore::overrideAppGroup(nullptr);
    }
    WidgetTestStores(const WidgetTestStores&) = delete;
    WidgetTestStores& operator=(const WidgetTestStores&) = delete;

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
    std::shared_ptr<DefaultsStore> suite;
};

} // namespace velmora::testing
