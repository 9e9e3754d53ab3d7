#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "VelmoraRelay/platform/crypto.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include "platform/child_process.h"

#include <pwd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace velmora;

namespace {

VelmoraQAConfiguration fixture(const QString& root, bool allowsSetup)
{
    VelmoraQAConfiguration c;
    c.namespace_ = QStringLiteral("run7");
    c.expectedAccountHash = QStringLiteral("04f8996da763b7a969b1028ee3007569eaf3a635486ddab211d512c85b9df8fb"); // "user"
    c.endpoint = QUrl(QStringLiteral("https://bridge.invalid/"));
    c.fixtureRoot = QUrl::fromLocalFile(root);
    c.hookPort = 4600;
    c.allowsProviderSetup = allowsSetup;
    return c;
}

} // namespace

TEST(VelmoraQAConfiguration, WithoutQAEveryQuestionTakesTheOrdinaryPath)
{
    EXPECT_FALSE(VelmoraQAConfiguration::current().has_value());
    EXPECT_FALSE(VelmoraQAConfiguration::isActive());
    EXPECT_FALSE(VelmoraQAConfiguration::disablesPersonalProviders());
    EXPECT_EQ(VelmoraQAConfiguration::hookNamespace(), QStringLiteral("velmora"));
    EXPECT_TRUE(VelmoraQAConfiguration::validateProviderLocation(QUrl(QStringLiteral("https://example.invalid/"))));
    EXPECT_TRUE(VelmoraQAConfiguration::validateProviderLocation(QUrl::fromLocalFile(QStringLiteral("/anywhere"))));
    const QUrl base = QUrl::fromLocalFile(QStringLiteral("/tmp/base/"));
    EXPECT_EQ(VelmoraQAConfiguration::isolatedDirectory(base), base);
    QTemporaryDir dir;
    auto store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("d.json")));
    EXPECT_EQ(VelmoraQAConfiguration::providerDefaults(store), store);
}

TEST(VelmoraQAConfiguration, FixtureRootRules)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("fixtures"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/claude")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("fixtures2"))));
    ASSERT_TRUE(QFile::link(root, dir.filePath(QStringLiteral("link-to-fixtures"))));

    const std::optional<VelmoraQAConfiguration> locked = fixture(root, false);
    struct Case {
        QUrl url;
        bool accepted;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(root), true},
        {QUrl::fromLocalFile(root + QStringLiteral("/claude")), true},
        {QUrl::fromLocalFile(root + QStringLiteral("/claude/settings.json")), true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("link-to-fixtures/claude"))), true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("fixtures2"))), false},
        {QUrl::fromLocalFile(root + QStringLiteral("/../fixtures2")), false},
        {QUrl::fromLocalFile(dir.path()), false},
        {QUrl(QStringLiteral("https://example.invalid/fixtures")), false},
    };
    for (const auto& c : cases) {
        auto r = VelmoraQAConfiguration::validateProviderLocation(locked, c.url);
        EXPECT_EQ(r.has_value(), c.accepted) << c.url.toString().toStdString();
        if (!r)
            EXPECT_EQ(r.error().message, QStringLiteral("Choose a configuration inside the isolated QA fixture folder."));
    }
    EXPECT_TRUE(VelmoraQAConfiguration::disablesPersonalProviders(locked));
    EXPECT_EQ(VelmoraQAConfiguration::hookNamespace(locked), QStringLiteral("velmora"));

    const std::optional<VelmoraQAConfiguration> open = fixture(root, true);
    EXPECT_TRUE(VelmoraQAConfiguration::validateProviderLocation(open, QUrl::fromLocalFile(QStringLiteral("/etc"))));
    EXPECT_FALSE(VelmoraQAConfiguration::disablesPersonalProviders(open));
    EXPECT_EQ(VelmoraQAConfiguration::hookNamespace(open), QStringLiteral("velmora-run7"));
    EXPECT_EQ(VelmoraQAConfiguration::isolatedDirectory(open, QUrl::fromLocalFile(QStringLiteral("/tmp/base"))),
              QUrl::fromLocalFile(QStringLiteral("/tmp/base/qa/run7/")));
}

TEST(VelmoraQAConfiguration, AccountApprovalAndEquality)
{
    const VelmoraQAConfiguration c = fixture(QStringLiteral("/tmp/f"), false);
    EXPECT_TRUE(c.approves(QStringLiteral("user")));
    EXPECT_FALSE(c.approves(QStringLiteral("User")));
    VelmoraQAConfiguration upper = c;
    upper.expectedAccountHash = c.expectedAccountHash.toUpper();
    EXPECT_FALSE(upper.approves(QStringLiteral("user")));

    // The approval hash is the crypto library's SHA-256 of the account's UTF-8 text, whatever it holds.
    for (const QString& account : {QString(), QStringLiteral("qa-user@example.com"), QStringLiteral("ユーザー ✓"), QString(300, u'x')}) {
        VelmoraQAConfiguration hashed = c;
        hashed.expectedAccountHash = sha256Hex(account.toUtf8());
        EXPECT_TRUE(hashed.approves(account)) << account.toStdString();
        EXPECT_FALSE(hashed.approves(account + u'.')) << account.toStdString();
    }

    VelmoraQAConfiguration other = c;
    EXPECT_EQ(other, c);
    other.hookPort = 4601;
    EXPECT_NE(other, c);
}

TEST(VelmoraQAConfiguration, ProviderDefaultsMoveIntoTheirOwnSuite)
{
    velmora::testing::TempHome home;
    const std::optional<VelmoraQAConfiguration> c = fixture(home.path(), true);
    EXPECT_EQ(VelmoraQAConfiguration::providerDefaultsSuiteName(*c),
              QStringLiteral("app.velmora.VelmoraRelay.qa.run7.providers"));
    auto standard = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("d.json")));
    auto suite = VelmoraQAConfiguration::providerDefaults(c, standard);
    ASSERT_TRUE(suite);
    EXPECT_NE(suite, standard);
    EXPECT_TRUE(suite->filePath().contains(QStringLiteral("app.velmora.VelmoraRelay.qa.run7.providers")));
}

TEST(UserHomeDirectoryPaths, NamesThePasswordDatabaseHomeAndTheEnvironmentHome)
{
    velmora::testing::TempHome home;
    const QSet<QString> paths = userHomeDirectoryPaths();
    EXPECT_TRUE(paths.contains(home.path()));
    EXPECT_LE(paths.size(), 2);
    // The password database names root's real home, which differs from the temporary one.
    if (QDir(QStringLiteral("/root")).exists() && getuid() == 0)
        EXPECT_TRUE(paths.contains(QStringLiteral("/root")));

    EXPECT_TRUE(paths.contains(standardizedPath(home.path() + QStringLiteral("/./work/.."))));
    const QString link = home.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(home.path(), link));
    EXPECT_FALSE(paths.contains(standardizedPath(link)));
    qputenv("HOME", "/root/");
    EXPECT_TRUE(userHomeDirectoryPaths().contains(QStringLiteral("/root")));
}

TEST(UserHomeDirectoryPaths, AnotherUserGetsTheirOwnPasswordDatabaseHome)
{
    // The database's entry is kept once read: a process that changes its user must not go on
    // seeing the previous user's home.
    velmora::testing::TempHome home;
    ASSERT_FALSE(userHomeDirectoryPaths().isEmpty());
    const int status = velmora::testing::runAsUnprivileged([&] {
        const QSet<QString> paths = userHomeDirectoryPaths();
        const struct passwd* entry = ::getpwuid(::getuid());
        if (!entry || !entry->pw_dir || entry->pw_dir[0] == '\0')
            return 0;
        if (!paths.contains(standardizedPath(QString::fromLocal8Bit(entry->pw_dir))))
            return 1;
        return paths.contains(QStringLiteral("/root")) ? 2 : 0;
    });
    VELMORA_SKIP_IF_NOT_DROPPED(status);
    EXPECT_EQ(status, 0);
}
