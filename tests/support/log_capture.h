#pragma once

// Collects every line written through Qt's message handler while it lives, from any thread, so a
// test can look for text that must never reach a log (a credential, a token, a cookie). Debug
// lines of the "velmora.*" categories are switched on meanwhile, so nothing is kept back by the
// level. One capture at a time; the handler before it is restored at the end.
//
//     velmora::testing::LogCapture logs;
//     ... run the code under test ...
//     EXPECT_FALSE(logs.contains("secret-token")) << logs.text().toStdString();

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace velmora::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each line as "<category>: <message>", in the order written.
    QStringList lines() const;
    // All lines, each ended by a line feed.
    QString text() const;
    bool contains(const QString& needle) const;
    // Lines of one category ("velmora.relay", ...).
    qsizetype countIn(const QString& category) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace velmora::testing
