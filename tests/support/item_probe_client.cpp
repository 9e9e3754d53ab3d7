/*
 * Asks the probe for items over a local socket and repeats the question until an item's place is
 * stable. probeAnswer() does one exchange: a name and a line feed out, one line of JSON back. The
 * two waiting functions poll it about every tenth of a second and count equal answers in a row;
 * they differ in how they take a missing answer and an absent item.
 */
#include "support/item_probe_client.h"

#include "VelmoraRelay/platform/json.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace velmora::testing {

QList<ProbedItem> probeItems(const QString& path, const QString& objectName)
{
    // Folds "no answer" into "no items"; callers that must tell them apart use probeAnswer().
    return probeAnswer(path, objectName).value_or(QList<ProbedItem>());
}

std::optional<QList<ProbedItem>> probeAnswer(const QString& path, const QString& objectName)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000))
        return std::nullopt;
    socket.write(objectName.toUtf8() + '\n');
    QByteArray line;
    // The answer may come in pieces, so reading goes on to the closing line feed. The five seconds
    // apply to each wait, not to the whole answer.
    while (!line.endsWith('\n')) {
        if (!socket.waitForReadyRead(5000))
            return std::nullopt;
        line += socket.readAll();
    }
    const auto parsed = velmora::json::parse(line);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    QList<ProbedItem> items;
    const boost::json::value* list = parsed->as_object().if_contains("items");
    if (!list || !list->is_array())
        return std::nullopt;
    for (const boost::json::value& entry : list->as_array()) {
        // The rectangle and "shows" are required, and at() throws when one is missing. to_number
        // takes whole numbers such as 10 as well as 10.5. The fields after them are optional and
        // keep ProbedItem's defaults.
        const boost::json::object& item = entry.as_object();
        ProbedItem probed;
        probed.rect = QRectF(item.at("x").to_number<double>(), item.at("y").to_number<double>(),
                             item.at("width").to_number<double>(), item.at("height").to_number<double>());
        probed.shows = item.at("shows").as_bool();
        if (const boost::json::value* text = item.if_contains("text"); text && text->is_string())
            probed.text = QString::fromStdString(std::string(text->as_string()));
        if (const boost::json::value* name = item.if_contains("objectName"); name && name->is_string())
            probed.objectName = QString::fromStdString(std::string(name->as_string()));
        if (const boost::json::value* name = item.if_contains("accessibleName"); name && name->is_string())
            probed.accessibleName = QString::fromStdString(std::string(name->as_string()));
        if (const boost::json::value* enabled = item.if_contains("enabled"); enabled && enabled->is_bool())
            probed.enabled = enabled->as_bool();
        if (const boost::json::value* active = item.if_contains("active"); active && active->is_bool())
            probed.active = active->as_bool();
        items.append(probed);
    }
    return items;
}

std::optional<RestingItem> probeRestingItem(const QString& path, const QString& objectName, std::chrono::milliseconds timeout)
{
    constexpr int kSameAnswers = 3;
    const QDeadlineTimer deadline(timeout);
    // The last answers' view of the item: its rectangle when exactly one shows, none otherwise.
    std::optional<std::optional<QRectF>> last;
    std::optional<ProbedItem> item;
    int same = 0;
    while (true) {
        if (const auto answer = probeAnswer(path, objectName)) {
            std::optional<ProbedItem> current;
            int showing = 0;
            for (const ProbedItem& probed : *answer) {
                if (probed.shows && !probed.rect.isEmpty()) {
                    ++showing;
                    current = probed;
                }
            }
            // With several shown, `current` is just the last of them, so it is dropped as if none
            // showed.
            if (showing != 1)
                current.reset();
            const std::optional<QRectF> seen = current ? std::optional<QRectF>(current->rect) : std::nullopt;
            // Rectangles A, B, B, B count 1, 1, 2, 3 and end the wait. Two absences compare equal
            // too, so a steadily missing item also settles.
            same = last && *last == seen ? same + 1 : 1;
            last = seen;
            item = current;
            if (same >= kSameAnswers)
                return RestingItem{item};
        } else {
            // No answer says nothing of where the item is.
            same = 0;
            last.reset();
        }
        // Checked after the probe, so even a zero timeout asks once.
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(100);
    }
}

std::optional<ProbedItem> probeSettledItem(const QString& path, const QString& objectName,
                                           std::chrono::milliseconds timeout, std::optional<QRectF> within)
{
    // Three answers in a row, a tenth of a second apart, with the same rectangle.
    constexpr int kSameAnswers = 3;
    const QDeadlineTimer deadline(timeout);
    std::optional<ProbedItem> last;
    int same = 0;
    while (true) {
        std::optional<ProbedItem> current;
        int showing = 0;
        // A missing answer looks like an empty list here and sets the count back to 0.
        for (const ProbedItem& item : probeItems(path, objectName)) {
            if (item.shows && !item.rect.isEmpty()) {
                ++showing;
                current = item;
            }
        }
        // `current` is set whenever `showing` is 1, and the short circuit keeps it from being read
        // otherwise.
        if (showing != 1 || (within && !within->contains(current->rect)))
            current.reset();
        // Rectangles A, A, none, A count 1, 2, 0, 1: unlike in probeRestingItem(), an absence
        // never settles.
        same = current && last && current->rect == last->rect ? same + 1 : (current ? 1 : 0);
        last = current;
        if (same >= kSameAnswers)
            return last;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(100);
    }
}

} // namespace velmora::testing
