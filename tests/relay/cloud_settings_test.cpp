// This computer's cloud settings: the settings file's keys, a broken file that gives nothing, and
// the emulator variables that point the clients at local emulators over plain http.
#include "VelmoraRelay/relay/velmora_cloud_settings.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace {

// Creates the directory first, because opening a file does not create its parents. Truncating lets
// a loop write text after text to the same path. The QFile closes when the function returns, so a
// reader that is given the path finds the whole text.
QString writeSettings(const velmora::testing::TempHome& home, const QByteArray& text)
{
    QDir().mkpath(home.filePath(QStringLiteral(".config/velmora")));
    const QString path = home.filePath(QStringLiteral(".config/velmora/cloud.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

// The returned lookup holds its own copy of the map, so it stays valid after the caller's map or
// temporary is gone. A name that is not in the map gives nullopt, as an unset variable would.
VelmoraCloudSettings::Environment environmentOf(std::map<std::string, QString> values)
{
    return [values](const char* name) -> std::optional<QString> {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(CloudSettings, TheFileUnderTheConfigHomeGivesEveryKey)
{
    velmora::testing::TempHome home;
    EXPECT_EQ(VelmoraCloudSettings::standardPath(), home.filePath(QStringLiteral(".config/velmora/cloud.json")));
    EXPECT_EQ(VelmoraCloudSettings::standard(environmentOf({})), VelmoraCloudSettings()) << "no file, nothing";

    // Two entries are there for their edge cases: the bridge URL has spaces around it, which are
    // trimmed on reading, and the unknown key is ignored without being reported as a problem.
    writeSettings(home, R"({
        "apiKey": "AIza-key", "projectID": "my-project", "authDomain": "my-project.example.com",
        "bridgeURL": " https://bridge.example.com ", "identityEndpoint": "https://id.example.com",
        "tokenEndpoint": "https://token.example.com", "documentStoreEndpoint": "https://store.example.com/base",
        "unknown": 1})");
    const VelmoraCloudSettings settings = VelmoraCloudSettings::standard(environmentOf({}));
    EXPECT_EQ(settings.problem, QString());
    EXPECT_EQ(settings.apiKey, QStringLiteral("AIza-key"));
    EXPECT_EQ(settings.projectID, QStringLiteral("my-project"));
    EXPECT_EQ(settings.authDomain, QStringLiteral("my-project.example.com"));
    EXPECT_EQ(settings.bridgeURL, QStringLiteral("https://bridge.example.com"));
    EXPECT_EQ(settings.identityEndpoint, QUrl(QStringLiteral("https://id.example.com")));
    EXPECT_EQ(settings.tokenEndpoint, QUrl(QStringLiteral("https://token.example.com")));
    EXPECT_EQ(settings.documentStoreEndpoint, QUrl(QStringLiteral("https://store.example.com/base")));
    // Setting an identity endpoint in the file is not the same as using an emulator; the flag
    // stays off.
    EXPECT_FALSE(settings.usesIdentityEmulator);
}

TEST(CloudSettings, ABrokenFileGivesNoSettingsAndSaysWhy)
{
    velmora::testing::TempHome home;
    // In order: text that is not JSON, an array at the top level, a key of the wrong type, an
    // endpoint over plain http, and a key given twice.
    for (const char* text : {"not json", "[1]", R"({"apiKey": 5, "projectID": "p"})",
                             R"({"apiKey": "k", "projectID": "p", "identityEndpoint": "http://id.example.com"})",
                             R"({"apiKey": "k", "apiKey": "again", "projectID": "p"})"}) {
        const QString path = writeSettings(home, text);
        const VelmoraCloudSettings settings = VelmoraCloudSettings::read(path);
        EXPECT_FALSE(settings.problem.isEmpty()) << text;
        EXPECT_FALSE(settings.apiKey.has_value()) << text;
        // One bad entry rejects the whole file. In the last three texts projectID is a good
        // string, yet it must not come through, so callers never work with half of the settings.
        EXPECT_FALSE(settings.projectID.has_value()) << text;
    }
}

TEST(CloudSettings, EmulatorVariablesPointTheClientsAtLoopbackOverPlainHttp)
{
    // A null auth or store leaves its variable unset, while an empty string sets it to nothing. An
    // empty identity or documentStore means the variable must have no effect.
    struct Case {
        const char* auth;
        const char* store;
        std::optional<QString> identity;
        std::optional<QString> documentStore;
    };
    // An accepted value is a loopback host with a port and nothing else. A missing port, a path, a
    // user name or another machine's address makes it ignored. The two variables are independent:
    // the first row redirects identity alone.
    const std::vector<Case> cases = {
        {"127.0.0.1:9099", nullptr, QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com"), std::nullopt},
        {"localhost:9099", "127.0.0.1:8080", QStringLiteral("http://localhost:9099/identitytoolkit.googleapis.com"),
         QStringLiteral("http://127.0.0.1:8080")},
        {"[::1]:9099", nullptr, QStringLiteral("http://[::1]:9099/identitytoolkit.googleapis.com"), std::nullopt},
        // Tokens and passwords go in the clear to an emulator: never to another machine.
        {"auth.example.com:9099", "10.0.0.2:8080", std::nullopt, std::nullopt},
        {"127.0.0.1", nullptr, std::nullopt, std::nullopt},
        {"127.0.0.1:9099/path", nullptr, std::nullopt, std::nullopt},
        {"user@127.0.0.1:9099", nullptr, std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
    };
    VelmoraCloudSettings base;
    // A recognisable endpoint to start from, so that an ignored variable shows as this URL left
    // unchanged.
    base.identityEndpoint = QUrl(QStringLiteral("https://id.example.com"));
    for (const Case& c : cases) {
        std::map<std::string, QString> values;
        if (c.auth)
            values["FIREBASE_AUTH_EMULATOR_HOST"] = QString::fromLatin1(c.auth);
        if (c.store)
            values["FIRESTORE_EMULATOR_HOST"] = QString::fromLatin1(c.store);
        const VelmoraCloudSettings settings = base.withEmulators(environmentOf(values));
        EXPECT_EQ(settings.usesIdentityEmulator, c.identity.has_value()) << c.auth;
        if (c.identity) {
            EXPECT_EQ(settings.identityEndpoint, QUrl(*c.identity)) << c.auth;
            EXPECT_EQ(settings.tokenEndpoint->toString(),
                      QString(*c.identity).replace(QStringLiteral("identitytoolkit"), QStringLiteral("securetoken")));
        } else {
            EXPECT_EQ(settings.identityEndpoint, base.identityEndpoint) << c.auth;
            EXPECT_FALSE(settings.tokenEndpoint.has_value()) << c.auth;
        }
        EXPECT_EQ(settings.usesDocumentStoreEmulator, c.documentStore.has_value()) << c.auth;
        if (c.documentStore)
            EXPECT_EQ(settings.documentStoreEndpoint, QUrl(*c.documentStore));
    }
}
