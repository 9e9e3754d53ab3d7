/*
 * Holds the category of each worktree in memory and mirrors the whole map to the defaults on every
 * change. The map is loaded at construction, and a worktree without a category is simply absent
 * from it.
 */
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"

#include <boost/json.hpp>

namespace velmora {

namespace {

QString key()
{
    return QString::fromLatin1(VelmoraWorktreeCategoryStore::defaultsKey);
}

} // namespace

VelmoraWorktreeCategoryStore::VelmoraWorktreeCategoryStore(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    // Without a defaults store the object still works, but in memory only: save() returns early.
    if (m_defaults)
        load(*m_defaults);
}

VelmoraWorktreeCategoryStore& VelmoraWorktreeCategoryStore::shared()
{
    // Allocated on first use and not deleted, so it cannot be destroyed before other static
    // objects that still use it at exit.
    static VelmoraWorktreeCategoryStore* store = new VelmoraWorktreeCategoryStore(DefaultsStore::standard());
    return *store;
}

VelmoraWorktreeCategory VelmoraWorktreeCategoryStore::category(const QString& worktreeID) const
{
    return m_categories.value(worktreeID, VelmoraWorktreeCategory::uncategorized);
}

void VelmoraWorktreeCategoryStore::setCategory(VelmoraWorktreeCategory category, const QString& worktreeID)
{
    if (worktreeID.isEmpty())
        return;
    // Choosing uncategorized removes the entry, which matches what loading accepts.
    if (category == VelmoraWorktreeCategory::uncategorized)
        m_categories.remove(worktreeID);
    else
        m_categories.insert(worktreeID, category);
    // Listeners already see the new value through category(), but it is not stored yet. The signal
    // also comes when the value has not changed.
    emit categoriesChanged();
    save();
}

void VelmoraWorktreeCategoryStore::save()
{
    if (!m_defaults)
        return;
    Expected<void> written;
    // An empty map removes the key instead of storing an empty object; both load as no categories.
    if (m_categories.isEmpty()) {
        written = m_defaults->remove(key());
    } else {
        boost::json::object object;
        for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it)
            object[it.key().toStdString()] = rawValue(it.value()).toStdString();
        written = m_defaults->set(key(), boost::json::value(std::move(object)));
    }
    // A failed write is only logged: the choice stays in memory, and the next change writes the
    // whole map again.
    if (!written)
        log(logCategory("velmora.worktrees"), LogLevel::Warning,
            {{QStringLiteral("event"), "categoriesNotSaved"}, {QStringLiteral("error"), written.error().message}});
}

void VelmoraWorktreeCategoryStore::load(const DefaultsStore& defaults)
{
    m_categories = loadWorktreeCategories(defaults);
    // During construction this reaches no one, as nothing can be connected yet.
    emit categoriesChanged();
}

} // namespace velmora

#include "moc_velmora_worktree_category_store.cpp"
