#pragma once

// The menu entry that copies the daily steward prompt: an instruction text for one long-lived
// Codex chat, with the user's time zone in its first sentence. The button's label confirms the
// copy, or its failure, for 2 s after each press; every press schedules its own reset and an
// earlier reset is never cancelled.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QClipboard;

namespace velmora {

class ViduzaStewardPromptMenuItem : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString help READ help CONSTANT)
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint CONSTANT)

public:
    static constexpr int resetMilliseconds = 2000;

    // Copies to the system clipboard unless another copy is given (tests).
    explicit ViduzaStewardPromptMenuItem(QObject* parent = nullptr);
    void setCopyPrompt(std::function<bool()> copyPrompt) { m_copyPrompt = std::move(copyPrompt); }
    // Runs the reset after the delay; a main-thread timer unless another scheduler is given (tests).
    using Schedule = std::function<void(int milliseconds, std::function<void()> work)>;
    void setSchedule(Schedule schedule) { m_schedule = std::move(schedule); }

    // The prompt with the time-zone identifier after the opening's final space.
    static QString prompt(const QString& timeZoneID);
    // Clears the clipboard, writes the prompt with the system's zone as plain text, and tells
    // whether the clipboard holds it.
    static bool copyStewardPrompt(QClipboard* clipboard);

    std::optional<bool> copySucceeded() const { return m_copySucceeded; }
    QString title() const;
    QString symbol() const;
    QString help() const;
    QString accessibilityHint() const;

    Q_INVOKABLE void copy();

signals:
    void changed();

private:
    std::function<bool()> m_copyPrompt;
    Schedule m_schedule;
    std::optional<bool> m_copySucceeded;
};

} // namespace velmora
