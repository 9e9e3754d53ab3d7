#pragma once

// What a shown Qt Quick page puts into the scene graph, from what the public item API tells: every
// item that draws brings at least one node, every clipping item a clip node and every translucent
// item an opacity node (transform nodes and the nodes inside text and images are not counted, so
// the figure is a lower bound, taken the same way for every page measured). Layers are the items
// drawn into an offscreen texture of their own each frame: items with `layer.enabled` and shader
// effect sources.

namespace benchmark {
class State;
}

class QQuickItem;

namespace velmora::bench {

struct SceneItemCount {
    int items = 0;
    int drawing = 0;
    int nodesAtLeast = 0;
    int layers = 0;
};

// The shown items under `root`, `root` included; hidden items and their children are left out.
SceneItemCount countSceneItems(QQuickItem* root);

// Sets the "items", "drawing_items", "nodes_at_least" and "layers" counters of `state` for `root`.
void reportSceneItems(benchmark::State& state, QQuickItem* root);

} // namespace velmora::bench
