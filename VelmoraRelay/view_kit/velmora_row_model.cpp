/*
 * Offers a list of QVariants to views as a flat model with one role. `setRows` brings in new
 * content: with usable keys, rows are matched by key, so a moved row keeps its delegate; otherwise
 * they are compared by position. Both ways change `m_rows` between the begin and end calls that
 * keep views in step.
 */
#include "VelmoraRelay/view_kit/velmora_row_model.h"
#include "VelmoraRelay/view_kit/velmora_keyed_rows.h"

#include <QSet>
#include <QVariantMap>

namespace velmora {

int VelmoraRowModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VelmoraRowModel::data(const QModelIndex& index, int role) const
{
    if (role != modelDataRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> VelmoraRowModel::roleNames() const
{
    return {{modelDataRole, "modelData"}};
}

void VelmoraRowModel::setKey(const QString& key)
{
    // Setting a key leaves the present rows alone; it takes effect at the next `setRows`.
    if (m_key == key)
        return;
    m_key = key;
    emit keyChanged();
}

bool VelmoraRowModel::keysAreUsable(const QVariantList& rows) const
{
    if (m_key.isEmpty())
        return false;
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        const auto found = map.constFind(m_key);
        if (found == map.constEnd())
            return false;
        // Keys are compared as text, so the number 1 and the string "1" count as duplicates.
        const QString key = found->toString();
        if (seen.contains(key))
            return false;
        seen.insert(key);
    }
    return true;
}

void VelmoraRowModel::applyByPlace(const QVariantList& rows)
{
    // With 5 old rows and 3 new ones, rows 0 to 2 are compared and rows 3 to 4 removed; the
    // reverse inserts 3 to 4.
    const int kept = int(std::min(m_rows.size(), rows.size()));
    for (int i = 0; i < kept; ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(i), index(i));
    }
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, kept, int(m_rows.size()) - 1);
        m_rows.resize(kept);
        endRemoveRows();
    } else if (rows.size() > m_rows.size()) {
        beginInsertRows({}, kept, int(rows.size()) - 1);
        m_rows.append(rows.mid(kept));
        endInsertRows();
    }
}

void VelmoraRowModel::setRows(const QVariantList& rows)
{
    const qsizetype before = m_rows.size();
    // The old rows are checked too, as they may have been set under another key or by place.
    if (keysAreUsable(rows) && keysAreUsable(m_rows)) {
        // A copy, so the key stays the same throughout even if a slot reached by these signals
        // sets another.
        const QString key = m_key;
        applyKeyedRows(m_rows, rows, [&key](const QVariant& row) { return row.toMap().value(key).toString(); },
                       VelmoraRowSteps{
                           [this](int row) { emit dataChanged(index(row), index(row)); },
                           [this](int first, int last) { beginRemoveRows({}, first, last); },
                           [this] { endRemoveRows(); },
                           [this](int first, int last) { beginInsertRows({}, first, last); },
                           [this] { endInsertRows(); },
                           [this](int from, int to) { return beginMoveRows({}, from, from, {}, to); },
                           [this] { endMoveRows(); },
                       });
    } else {
        applyByPlace(rows);
    }
    // Emitted at each call, even when the new rows equal the old ones.
    emit rowsChanged();
    if (m_rows.size() != before)
        emit countChanged();
}

} // namespace velmora

#include "moc_velmora_row_model.cpp"
