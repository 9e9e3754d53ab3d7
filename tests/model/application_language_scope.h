#pragma once

#include "VelmoraRelay/platform/defaults_store.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velmora::test_support {

// Chooses an application language by its stored code ("en", "vi", "ja", ...) for the life of the
// object, so that texts and their number and date formats do not depend on the machine.
class ApplicationLanguageScope {
public:
    explicit ApplicationLanguageScope(const QString& code)
        : m_store(std::make_shared<DefaultsStore>(m_dir.filePath(QStringLiteral("defaults.json"))))
    {
        DefaultsStore::overrideStandard(m_store);
        (void)m_store->set(QStringLiteral("appLanguage"), code);
    }
    ~ApplicationLanguageScope() { DefaultsStore::overrideStandard(nullptr); }
    ApplicationLanguageScope(const ApplicationLanguageScope&) = delete;
    ApplicationLanguageScope& operator=(const ApplicationLanguageScope&) = delete;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<DefaultsStore> m_store;
};

} // namespace velmora::test_support
