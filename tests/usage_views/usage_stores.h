#pragma once

// English, and the shared suite (widget colours, block style) in files of their own, for the life
// of the object.

#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <memory>

namespace velmora::usage_fixtures {

struct UsageStores {
    UsageStores()
        : standard(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")))),
          suite(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("group-defaults.json"))))
    {
        DefaultsStore::overrideStandard(standard);
        DefaultsStore::overrideAppGroup(suite);
        (void)standard->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    ~UsageStores()
    {
        DefaultsStore::overrideStandard(nullptr);
        DefaultsStore::overrideAppGroup(nullptr);
    }
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> standard;
    std::shared_ptr<DefaultsStore> suite;
};

} // namespace velmora::usage_fixtures
