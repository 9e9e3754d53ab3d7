#pragma once

// The common inputs of the view models of the orbit, ration grid and quota views: the usage
// snapshot to draw (as the usage surface hands it over, or set from C++), the size the view is
// offered and the clock. A change of any input, of the widget colours or of a watched stored
// setting recomputes the outputs once, on the next turn of the event loop.

#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

Q_DECLARE_METATYPE(velmora::CodexUsageSnapshot)

namespace velmora {

class Clock;
class VelmoraDrawingClock;
class DefaultsStore;

class CodexUsageDrawingViewModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // A CodexUsageSnapshot; anything else draws the empty snapshot.
    Q_PROPERTY(QVariant snapshot READ snapshotValue WRITE setSnapshotValue NOTIFY inputChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputChanged)

public:
    explicit CodexUsageDrawingViewModel(QObject* parent = nullptr);
    ~CodexUsageDrawingViewModel() override;

    QVariant snapshotValue() const { return QVariant::fromValue(m_snapshot); }
    void setSnapshotValue(const QVariant& value);
    const CodexUsageSnapshot& snapshot() const { return m_snapshot; }
    void setSnapshot(const CodexUsageSnapshot& snapshot);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);

    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    // Recomputes now.
    Q_INVOKABLE void refresh();
    int refreshCount() const { return m_refreshCount; }

signals:
    void inputChanged();
    void changed();

protected:
    // Recomputes the outputs; `changed` is emitted after it.
    virtual void recompute() {}
    std::int64_t nowEpochSeconds() const;
    // Recompute whenever one of these keys of the shared suite changes.
    void watchSharedKeys(const QStringList& keys);
    void scheduleRefresh();
    // The offered size, 0 for a size that is negative or not a number.
    double usableWidth() const;
    double usableHeight() const;

private:
    CodexUsageSnapshot m_snapshot;
    double m_width = 0;
    double m_height = 0;
    VelmoraDrawingClock* m_clock;
    std::shared_ptr<DefaultsStore> m_suite;
    QStringList m_watchedKeys;
    bool m_refreshQueued = false;
    int m_refreshCount = 0;
};

} // namespace velmora
