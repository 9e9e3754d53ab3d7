#include "VelmoraRelay/platform/uuid_text.h"

#include <QSet>

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RandomUuidText, IsUpperCaseVersion4WithRfc4122Variant)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString text = randomUuidText();
        ASSERT_EQ(text.size(), 36) << text.toStdString();
        ASSERT_TRUE(isUuidText(text)) << text.toStdString();
        ASSERT_EQ(text, text.toUpper()) << text.toStdString();
        EXPECT_EQ(text[14], u'4') << text.toStdString();
        EXPECT_TRUE(QStringLiteral("89AB").contains(text[19])) << text.toStdString();
        const auto uuid = parseUuid(text);
        ASSERT_TRUE(uuid);
        EXPECT_EQ(uuid->version(), QUuid::Random);
        EXPECT_EQ(uuid->variant(), QUuid::DCE);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200);
}

struct UuidCase {
    const char* text;
    bool valid;
};

void PrintTo(const UuidCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class UuidTextForm : public ::testing::TestWithParam<UuidCase> {};

TEST_P(UuidTextForm, AcceptsOnlyTheCanonicalForm)
{
    const UuidCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(isUuidText(text), c.valid);
    const auto uuid = parseUuid(text);
    EXPECT_EQ(uuid.has_value(), c.valid);
    if (uuid) {
        EXPECT_EQ(uppercaseUuidText(*uuid), text.toUpper());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UuidTextForm, ::testing::Values(
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
    UuidCase{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
    UuidCase{"3f2504E0-4f89-41D3-9a0c-0305E82C3301", true},
    UuidCase{"00000000-0000-0000-0000-000000000000", true},
    UuidCase{"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true},
    UuidCase{"", false},
    UuidCase{"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}", false},
    UuidCase{"urn:uuid:3F2504E0-4F89-41D3-9A0C-0305E82C3301", false},
    UuidCase{"3F2504E04F8941D39A0C0305E82C3301", false},
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C330", false},
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C33011", false},
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C330G", false},
    UuidCase{"3F2504E0-4F8941D3-9A0C-0305E82C3301-", false},
    UuidCase{"3F2504E0 4F89 41D3 9A0C 0305E82C3301", false},
    UuidCase{" 3F2504E0-4F89-41D3-9A0C-0305E82C3301", false},
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C3301 ", false},
    UuidCase{"3F2504E0-4F89-41D3-9A0C-0305E82C330\xEF\xBC\x91", false})); // full-width one

TEST(UppercaseUuidText, WritesCanonicalUpperCase)
{
    EXPECT_EQ(uppercaseUuidText(QUuid(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"))),
              QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_EQ(uppercaseUuidText(QUuid()), QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

} // namespace
} // namespace velmora
