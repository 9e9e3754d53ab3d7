#pragma once

#include "VelmoraRelay/platform/defaults_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace velmora::test_support {

// A defaults domain of its own for the life of the object, in which the test chooses the
// application language (English at first), so that localized texts can be compared whatever the
// machine's language.
class LanguageScope {
public:
    explicit LanguageScope(const QString& code = QStringLiteral("en"));
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

    // "en", "zh-Hans", "ja", "ko", "th" or "vi".
    bool choose(const QString& code);
    DefaultsStore& store() { return *m_store; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<DefaultsStore> m_store;
};

// A test that starts in English and may choose another application language.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void choose(const QString& code);

    std::unique_ptr<LanguageScope> language;
};

} // namespace velmora::test_support
