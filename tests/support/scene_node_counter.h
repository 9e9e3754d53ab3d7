#pragma once

#include <QQuickItem>
#include <QSGNode>
#include <QtQml/qqml.h>

#include <atomic>

namespace velmora::testing {

// Before every frame it draws, counts the nodes of the whole scene graph of its window. QML knows
// it as VelmoraTesting.SceneNodeCounter once registerSceneNodeCounter() has run.
class SceneNodeCounter : public QQuickItem {
public:
    SceneNodeCounter() { setFlag(ItemHasContents, true); }
    int count() const { return m_count.load(); }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override
    {
        return oldNode ? oldNode : new CountingNode(&m_count);
    }

private:
    struct CountingNode final : QSGNode {
        explicit CountingNode(std::atomic<int>* count) : count(count) { setFlag(UsePreprocess, true); }
        void preprocess() override
        {
            const QSGNode* root = this;
            while (root->parent())
                root = root->parent();
            *count = below(root);
        }
        static int below(const QSGNode* node)
        {
            int n = 1;
            for (const QSGNode* child = node->firstChild(); child; child = child->nextSibling())
                n += below(child);
            return n;
        }
        std::atomic<int>* count;
    };
    std::atomic<int> m_count{0};
};

inline void registerSceneNodeCounter()
{
    static const int registered = qmlRegisterType<SceneNodeCounter>("VelmoraTesting", 1, 0, "SceneNodeCounter");
    (void)registered;
}

} // namespace velmora::testing
