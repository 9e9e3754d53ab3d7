/*
 * Routes Qt's log messages into the one active capture, found through a global pointer because a
 * message handler is a plain function.
 */
#include "support/log_capture.h"

#include <QLoggingCategory>

#include <cstdlib>

namespace velmora::testing {

namespace {

std::mutex activeMutex;
LogCapture* active = nullptr;

} // namespace

LogCapture::LogCapture()
{
    {
        std::lock_guard lock(activeMutex);
        if (active)
            std::abort(); // two captures at once would each see half the lines
        // Set before the handler is installed, so no line arrives without a capture to take it.
        active = this;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*=true"));
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
    std::lock_guard lock(activeMutex);
    active = nullptr;
}

void LogCapture::handle(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Held to the end: the destructor needs this mutex to clear `active`, so the capture cannot
    // vanish during the append. The order is this mutex first, then the capture's own.
    std::lock_guard lock(activeMutex);
    if (!active)
        return;
    const QString line = QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + message;
    std::lock_guard own(active->m_mutex);
    active->m_lines.append(line);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QString LogCapture::text() const
{
    QString all;
    for (const QString& line : lines())
        all += line + u'\n';
    return all;
}

bool LogCapture::contains(const QString& needle) const { return text().contains(needle); }

qsizetype LogCapture::countIn(const QString& category) const
{
    // With the colon, "velmora.relay" does not count lines of "velmora.relay.poll".
    const QString prefix = category + QStringLiteral(": ");
    qsizetype count = 0;
    for (const QString& line : lines())
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace velmora::testing
