#pragma once

// A list of rows for a Repeater or a ListView, updated in place: `Repeater { model: VelmoraRowModel
// { rows: vm.items; key: "id" } }`. The rows are the view model's list (each usually a map) and
// each delegate sees its row as `modelData`, as it would with the list itself. When the view model
// hands a new list, the rows that stay keep their delegates: with a key (a member every row has,
// each row's own), rows are matched by it, so rows that go are removed, new ones inserted, moved
// ones moved and only the rows whose content changed rebind; without one (or when the key is
// missing from a row or not unique), rows are matched by place, the changed ones rebind and rows
// are added or removed at the end. A list that moves with the minute then changes a few texts
// instead of building all its delegates again. Main thread only.

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { modelDataRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVariantList& rows() const { return m_rows; }
    void setRows(const QVariantList& rows);
    QString key() const { return m_key; }
    void setKey(const QString& key);
    int count() const { return int(m_rows.size()); }

signals:
    void rowsChanged();
    void keyChanged();
    void countChanged();

private:
    bool keysAreUsable(const QVariantList& rows) const;
    void applyByPlace(const QVariantList& rows);

    QVariantList m_rows;
    QString m_key;
};

} // namespace velmora
