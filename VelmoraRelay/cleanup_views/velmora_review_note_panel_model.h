#pragma once

// The view model of the review note panel: the "INVENTORY NOTES" header with its add/edit button,
// then the store's load error, the no-notes sentence, or the note's rows with the reminder that a
// review note is not removal approval.

#include "VelmoraRelay/cleanup_views/velmora_storage_text_styles.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class ViduzaInventoryAnnotationPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the review sheet or the evidence section")

    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString editTitle READ editTitle NOTIFY changed)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showsNote READ showsNote NOTIFY changed)
    // One map per shown row: "label" (upper-cased), "value", "objectName".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double caption2Size READ caption2Size CONSTANT)
    Q_PROPERTY(double labelSize READ labelSize CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor buttonColor READ buttonColor CONSTANT)

public:
    explicit ViduzaInventoryAnnotationPanelModel(QObject* parent = nullptr);

    void setInputs(const std::optional<ViduzaInventoryAnnotation>& annotation, const std::optional<QString>& statusMessage);
    // Dates in another locale and zone than the application's (tests).
    void setDateFormat(const QLocale& locale, const QTimeZone& timeZone);

    QString headerTitle() const;
    QString editTitle() const;
    bool showsStatus() const { return m_statusMessage.has_value(); }
    QString statusMessage() const { return m_statusMessage.value_or(QString()); }
    bool showsEmpty() const { return !m_statusMessage && !m_annotation; }
    QString emptyText() const;
    bool showsNote() const { return !m_statusMessage && m_annotation; }
    QVariantList rows() const;
    QString footnote() const;
    double captionSize() const { return viduza_text_style::caption; }
    double caption2Size() const { return viduza_text_style::caption2; }
    double labelSize() const { return viduza_text_style::noteLabel; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor errorColor() const;
    QColor buttonColor() const;

    // The header button: the host decides what editing means.
    Q_INVOKABLE void edit() { emit editRequested(); }

signals:
    void changed();
    void editRequested();

private:
    std::optional<ViduzaInventoryAnnotation> m_annotation;
    std::optional<QString> m_statusMessage;
    std::optional<QLocale> m_locale;
    QTimeZone m_timeZone = QTimeZone::systemTimeZone();
};

} // namespace velmora
