/*
 * Walks a Qt Quick item tree from parent to children, adding to one SceneItemCount passed by
 * reference through the recursion, and hands the totals to the benchmark as counters, with a null
 * root giving zeros.
 */
#include "scene_item_count.h"

#include <QQuickItem>

#include <benchmark/benchmark.h>

namespace velmora::bench {

namespace {

void addItems(QQuickItem* item, SceneItemCount& count)
{
    if (!item->isVisible())
        return;
    ++count.items;
    if (item->flags().testFlag(QQuickItem::ItemHasContents)) {
        ++count.drawing;
        ++count.nodesAtLeast;
    }
    if (item->clip())
        ++count.nodesAtLeast;
    // The checks add up for one item: a drawing item that clips at opacity 0.5 counts once in
    // items and drawing, and three times in nodesAtLeast.
    if (item->opacity() < 1)
        ++count.nodesAtLeast;
    // Reading `layer` makes an item's layer object; it stays disabled unless the item enabled it.
    const QObject* layer = item->property("layer").value<QObject*>();
    if ((layer && layer->property("enabled").toBool()) || item->inherits("QQuickShaderEffectSource"))
        ++count.layers;
    for (QQuickItem* child : item->childItems())
        addItems(child, count);
}

} // namespace

SceneItemCount countSceneItems(QQuickItem* root)
{
    SceneItemCount count;
    if (root)
        addItems(root, count);
    return count;
}

void reportSceneItems(benchmark::State& state, QQuickItem* root)
{
    const SceneItemCount count = countSceneItems(root);
    state.counters["items"] = count.items;
    state.counters["drawing_items"] = count.drawing;
    state.counters["nodes_at_least"] = count.nodesAtLeast;
    state.counters["layers"] = count.layers;
}

} // namespace velmora::bench
