// The plug-in as the host loads it: what it links, that it opens no socket, and what its entry
// views draw (screenshots in the test's output folder).

#include "VelmoraMacWidgets/velmora_mac_widget_definitions.h"

#include "support/test_paths.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Waits up to two minutes and returns standard output alone; standard error goes into the failure
// message. A timeout or a nonzero exit code marks the test as failed but does not stop it, so
// callers still get whatever was printed.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(MacWidgetsPlugin, NeedsNoLibraryOfOursNoNetworkAndNoToolkit)
{
    // The dynamic section names the libraries the plug-in links directly, not those which these
    // load in turn.
    const QString dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(VELMORA_MAC_WIDGETS_PLUGIN)});
    QStringList needed;
    // From a line such as "(NEEDED) Shared library: [libQt6Core.so.6]" this captures the name in
    // brackets.
    const QRegularExpression entry(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (auto match = entry.globalMatch(dynamic); match.hasNext();)
        needed.append(match.next().captured(1));
    // With an empty list the loop below would pass without having checked anything, for instance
    // if readelf worded its output differently.
    ASSERT_FALSE(needed.isEmpty()) << dynamic.toStdString();
    for (const QString& library : needed) {
        SCOPED_TRACE(library.toStdString());
        EXPECT_FALSE(library.contains(QStringLiteral("velmora"), Qt::CaseInsensitive));
        // No network, session bus, crypto, secret store or widget toolkit library: the widgets only
        // read the store and draw.
        for (const char* forbidden : {"libQt6Network", "libQt6DBus", "libdbus", "libcrypto", "libqt6keychain", "libssl",
                                      "libQt6WebSockets", "libsecret", "libQt6Widgets"})
            EXPECT_FALSE(library.startsWith(QLatin1String(forbidden)));
    }
    // Nor does it call the socket functions itself.
    const QString symbols = run(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--undefined-only"),
                                                       QStringLiteral(VELMORA_MAC_WIDGETS_PLUGIN)});
    // nm marks an undefined symbol with U, and a symbol version may follow the name after an @.
    // The pattern demands an @, white space or the end after the name, so accept4 is not taken for
    // accept.
    for (const char* call : {"socket", "connect", "bind", "listen", "accept", "sendto"})
        EXPECT_FALSE(symbols.contains(QRegularExpression(QStringLiteral(R"(\bU %1(@|\s|$))").arg(QLatin1String(call)))))
            << call;
}

TEST(MacWidgetsPlugin, DrawsItsWidgetsWithoutOpeningASocket)
{
    // Deleted with everything in it when the test ends, which is why the screenshots go to another
    // folder.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QString screenshots = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (screenshots.isEmpty())
        screenshots = test::binaryDirectory() + QStringLiteral("/screenshots");
    const QString output = screenshots + QStringLiteral("/mac_widgets");
    ASSERT_TRUE(QDir().mkpath(output));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Fresh home, config and data folders keep the user's own published state out of the run; the
    // count of unconfigured entries below depends on that.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // The offscreen platform and the software backend let the probe draw without a display or a
    // graphics card.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Kind and size alternate, as the probe expects its arguments; the loop at the end walks the
    // same list in pairs.
    const QStringList widgets{QStringLiteral("VelmoraHomeDashboard"), QStringLiteral("medium"),
                              QStringLiteral("VelmoraUsagePaceLanes"), QStringLiteral("small"),
                              QStringLiteral("VelmoraHomeBeacon"), QStringLiteral("small")};
    const QString printed = run(QStringLiteral(VELMORA_MAC_WIDGETS_PROBE),
                                QStringList{QStringLiteral(VELMORA_MAC_WIDGETS_PLUGIN), output} + widgets, environment);
    // The newline closes the number. Without it, the next check for 13 would also accept 130.
    EXPECT_TRUE(printed.contains(QStringLiteral("new-sockets 0\n"))) << printed.toStdString();
    // Nothing is published in the fresh home: the timeline's thirteen unconfigured entries.
    EXPECT_TRUE(printed.contains(QStringLiteral("entries 13\n"))) << printed.toStdString();
    // One line for each kind and size pair: six strings make three widgets.
    EXPECT_EQ(printed.count(QStringLiteral("url velmora://status\n")), 3);
    for (int i = 0; i + 1 < widgets.size(); i += 2) {
        // The probe saves two pictures per widget: the sample before any entry is shown, then the
        // first timeline entry.
        for (const QString& suffix : {QStringLiteral(".png"), QStringLiteral("-sample.png")}) {
            const QImage image(QDir(output).filePath(widgets.at(i) + QLatin1Char('-') + widgets.at(i + 1) + suffix));
            ASSERT_FALSE(image.isNull()) << widgets.at(i).toStdString() << suffix.toStdString();
            // Something is drawn on the black background: never an empty window.
            bool drawn = false;
            // Looks at every second pixel each way with the same grey limit of 30 that the probe
            // waits for. A picture the probe saved only because its five seconds ran out therefore
            // fails here.
            for (int y = 0; y < image.height() && !drawn; y += 2)
                for (int x = 0; x < image.width() && !drawn; x += 2)
                    drawn = qGray(image.pixel(x, y)) > 30;
            EXPECT_TRUE(drawn) << widgets.at(i).toStdString() << suffix.toStdString();
        }
    }
}

} // namespace
} // namespace velmora
