/*
 * Replaces the standard defaults with a store in a temporary folder while a scope lives;
 * LanguageTest holds one per test.
 */
#include "support/language_scope.h"

namespace velmora::test_support {

// `m_store` needs the path of `m_dir`, which is declared and so built before it.
LanguageScope::LanguageScope(const QString& code)
    : m_store(std::make_shared<DefaultsStore>(m_dir.filePath(QStringLiteral("defaults.json"))))
{
    DefaultsStore::overrideStandard(m_store);
    choose(code);
}

LanguageScope::~LanguageScope() { DefaultsStore::overrideStandard(nullptr); }

bool LanguageScope::choose(const QString& code)
{
    return m_store->set(QStringLiteral("appLanguage"), code).has_value();
}

void LanguageTest::SetUp() { language = std::make_unique<LanguageScope>(); }

void LanguageTest::TearDown() { language.reset(); }

void LanguageTest::choose(const QString& code) { ASSERT_TRUE(language->choose(code)); }

} // namespace velmora::test_support
