#include "VelmoraRelay/account/velmora_cloud_startup.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(CloudStartupSettings, TheCloudAppTakesTheBuildsProjectAndKey)
{
    VelmoraFirebaseConfiguration configuration = VelmoraFirebaseConfiguration::builtIn(std::nullopt, {}, std::nullopt);
    configuration.projectID = QStringLiteral("velmora-prod");
    configuration.apiKey = QStringLiteral("AIza-public");
    const VelmoraCloudOptions options = cloudOptions(configuration);
    EXPECT_EQ(options.projectID, QStringLiteral("velmora-prod"));
    EXPECT_EQ(options.apiKey, QStringLiteral("AIza-public"));
    EXPECT_EQ(options.documentStoreEndpoint, QUrl(QStringLiteral("https://firestore.googleapis.com")));
    EXPECT_TRUE(options.isUsable());
    // The document store the account session reads another computer from is the one the
    // listener polls.
    configuration.documentStoreEndpoint = QUrl(QStringLiteral("https://127.0.0.1:9443/store"));
    EXPECT_EQ(cloudOptions(configuration).documentStoreEndpoint, configuration.documentStoreEndpoint);
    // The cloud app is usable exactly when the account client's configuration is.
    const VelmoraFirebaseConfiguration built = VelmoraFirebaseConfiguration::builtIn(std::nullopt, {}, std::nullopt);
    EXPECT_EQ(cloudOptions(built).isUsable(), built.validate().has_value());
}
