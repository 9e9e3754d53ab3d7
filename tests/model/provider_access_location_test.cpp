/*
 * Checks when a chosen provider folder is accepted as the default location. Each case passes a
 * chosen URL, the default URL and whether a custom folder is allowed to requireDefaultLocation,
 * and expects success or defaultLocationRequired. The paths lie in a temporary tree with one real
 * folder, another beside it and a link to the first.
 */
#include "VelmoraRelay/model/provider_access_location.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmora {
namespace {

TEST(ProviderAccessLocation, DefaultLocationRule)
{
    QTemporaryDir dir;
    // The temporary folder may itself lie behind a link; starting from its resolved path leaves
    // "link" as the only one in play.
    const QString root = QDir(dir.path()).canonicalPath();
    QDir(root).mkpath(QStringLiteral("home/.codex"));
    QDir(root).mkpath(QStringLiteral("other"));
    const QString standard = root + QStringLiteral("/home/.codex");
    ASSERT_EQ(::symlink(QFile::encodeName(standard).constData(), QFile::encodeName(root + "/link").constData()), 0);
    const QUrl def = QUrl::fromLocalFile(standard);

    struct Case {
        QUrl chosen;
        QUrl defaultLocation;
        bool allowsCustom;
        bool accepted;
    };
    // A trailing slash, "." and ".." parts or a link don't make a folder a different one, and a
    // default that doesn't exist yet still equals itself. A URL that isn't a local file is refused
    // on either side, even where custom folders are allowed.
    const Case cases[] = {
        {def, def, false, true},
        {QUrl::fromLocalFile(standard + "/"), def, false, true},
        {QUrl::fromLocalFile(root + "/home/./x/../.codex"), def, false, true},
        {QUrl::fromLocalFile(root + "/link"), def, false, true},
        {QUrl::fromLocalFile(root + "/other"), def, false, false},
        {QUrl::fromLocalFile(root + "/other"), def, true, true},
        {QUrl::fromLocalFile(root + "/missing/.codex"), QUrl::fromLocalFile(root + "/missing/.codex"), false, true},
        {QUrl("https://example.invalid/.codex"), def, true, false},
        {def, QUrl("https://example.invalid/.codex"), true, false},
    };
    for (const Case& c : cases) {
        const auto result = VelmoraProviderAccessLocation::requireDefaultLocation(c.chosen, c.defaultLocation, c.allowsCustom);
        EXPECT_EQ(bool(result), c.accepted) << c.chosen.toString().toStdString();
        if (!result) {
            EXPECT_EQ(result.error(), VelmoraProviderAccessLocation::LocationError::defaultLocationRequired);
        }
    }
    EXPECT_EQ(VelmoraProviderAccessLocation::errorDescription(VelmoraProviderAccessLocation::LocationError::defaultLocationRequired),
              QString::fromUtf8("Choose the default location, or use Choose Custom Location… from this provider’s menu."));
}

} // namespace
} // namespace velmora
