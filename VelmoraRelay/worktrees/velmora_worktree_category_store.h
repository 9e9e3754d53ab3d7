#pragma once

// The user's own marks on worktrees (still working in it, ready to commit), kept per worktree
// identifier in the user's defaults so that they survive rescans and restarts. Main thread only.

#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace velmora {

class DefaultsStore;

class VelmoraWorktreeCategoryStore final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* defaultsKey = kWorktreeCategoriesDefaultsKey;

    // Loads the marks stored in `defaults`.
    explicit VelmoraWorktreeCategoryStore(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);

    // The process's one store over the user's standard defaults, made on first use.
    static VelmoraWorktreeCategoryStore& shared();

    // Never an empty identifier, never uncategorized.
    const QHash<QString, VelmoraWorktreeCategory>& categoriesByWorktreeID() const { return m_categories; }
    // uncategorized when the identifier has no mark.
    VelmoraWorktreeCategory category(const QString& worktreeID) const;
    // Ignores an empty identifier; uncategorized removes the mark. Saves afterwards.
    void setCategory(VelmoraWorktreeCategory category, const QString& worktreeID);
    // Writes every mark under the key, or removes the key when there are none.
    void save();
    // Reads the marks from `defaults` (loadWorktreeCategories).
    void load(const DefaultsStore& defaults);

signals:
    void categoriesChanged();

private:
    std::shared_ptr<DefaultsStore> m_defaults;
    QHash<QString, VelmoraWorktreeCategory> m_categories;
};

} // namespace velmora
