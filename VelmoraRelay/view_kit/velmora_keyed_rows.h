#pragma once

// Turns the rows a list model holds into a new list in place: rows whose key is gone are removed
// (runs of them at once), the others are moved into their new place, new keys are inserted, and a
// row whose content changed is reported as changed. The views of the model keep the delegates of
// the rows that stay and rebind only the changed ones. Keys are unique in both lists. The model
// passes its own begin/end calls (they are protected members of QAbstractItemModel).

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace velmora {

struct VelmoraRowSteps {
    std::function<void(int row)> changed;
    std::function<void(int first, int last)> beginRemove;
    std::function<void()> endRemove;
    std::function<void(int first, int last)> beginInsert;
    std::function<void()> endInsert;
    // Moves one row from `from` to before `to`; false when the move is no move at all.
    std::function<bool(int from, int to)> beginMove;
    std::function<void()> endMove;
};

template <class Row, class KeyOf>
void applyKeyedRows(QList<Row>& rows, const QList<Row>& wanted, KeyOf keyOf, const VelmoraRowSteps& steps)
{
    QSet<QString> wantedKeys;
    wantedKeys.reserve(wanted.size());
    for (const Row& row : wanted)
        wantedKeys.insert(keyOf(row));
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (wantedKeys.contains(keyOf(rows[i])))
            continue;
        int first = i;
        while (first > 0 && !wantedKeys.contains(keyOf(rows[first - 1])))
            --first;
        steps.beginRemove(first, i);
        rows.remove(first, i - first + 1);
        steps.endRemove();
        i = first;
    }
    for (int i = 0; i < int(wanted.size()); ++i) {
        const Row& row = wanted[i];
        const QString key = keyOf(row);
        if (i < rows.size() && keyOf(rows[i]) == key) {
            if (!(rows[i] == row)) {
                rows[i] = row;
                steps.changed(i);
            }
            continue;
        }
        int found = -1;
        for (int j = i + 1; j < int(rows.size()); ++j) {
            if (keyOf(rows[j]) == key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            if (steps.beginMove(found, i)) {
                rows.move(found, i);
                steps.endMove();
            }
            if (!(rows[i] == row)) {
                rows[i] = row;
                steps.changed(i);
            }
        } else {
            steps.beginInsert(i, i);
            rows.insert(i, row);
            steps.endInsert();
        }
    }
}

} // namespace velmora
