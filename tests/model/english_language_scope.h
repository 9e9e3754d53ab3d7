#pragma once

#include "VelmoraRelay/platform/defaults_store.h"

#include <QTemporaryDir>

#include <memory>

namespace velmora::test_support {

// Chooses English as the application language for the life of the object, so that localized
// titles can be compared with their English keys whatever the machine's language.
class EnglishLanguageScope {
public:
    EnglishLanguageScope()
        : m_store(std::make_shared<DefaultsStore>(m_dir.filePath(QStringLiteral("defaults.json"))))
    {
        DefaultsStore::overrideStandard(m_store);
        (void)m_store->set(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }
    ~EnglishLanguageScope() { DefaultsStore::overrideStandard(nullptr); }
    EnglishLanguageScope(const EnglishLanguageScope&) = delete;
    EnglishLanguageScope& operator=(const EnglishLanguageScope&) = delete;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<DefaultsStore> m_store;
};

} // namespace velmora::test_support
