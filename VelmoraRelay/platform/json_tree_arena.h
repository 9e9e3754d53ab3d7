#pragma once

// Storage for a tree that is built once and then kept read-only (a state's encoded form): its
// nodes come from a few growing blocks instead of one allocation each, and nothing is freed
// before the last value sharing the arena goes. Once sealed, it hands out heap memory instead:
// a copy of the kept tree shares its storage, and any thread may change such a copy.

#include <boost/json/storage_ptr.hpp>

namespace velmora::json {

class TreeArena {
public:
    TreeArena();
    // Build the tree with this storage, then seal the arena before the tree is shared.
    const boost::json::storage_ptr& storage() const { return m_storage; }
    // Ends the building: later allocations come from the heap (and are freed there), so that
    // values sharing the storage may be made and changed from several threads at once.
    void seal();

private:
    class Resource;
    // Set by the resource as the storage makes it.
    Resource* m_resource = nullptr;
    boost::json::storage_ptr m_storage;
};

} // namespace velmora::json
