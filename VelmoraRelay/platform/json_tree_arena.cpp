#include "VelmoraRelay/platform/json_tree_arena.h"

#include <boost/json/memory_resource.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace velmora::json {

class TreeArena::Resource final : public boost::json::memory_resource {
public:
    // The shared storage holds its own copy of the resource: the constructor tells where it is.
    explicit Resource(Resource** self) { *self = this; }
    void seal() { m_sealed = true; }

private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    static constexpr std::size_t kFirstBlock = 4096;

    void* do_allocate(std::size_t size, std::size_t alignment) override
    {
        if (m_sealed)
            return ::operator new(size, std::align_val_t(alignment));
        void* place = m_blocks.empty() ? nullptr : aligned(m_blocks.back(), size, alignment);
        if (!place) {
            const std::size_t previous = m_blocks.empty() ? kFirstBlock / 2 : m_blocks.back().size;
            Block block;
            block.size = std::max(previous * 2, size + alignment);
            block.bytes = std::make_unique_for_overwrite<std::byte[]>(block.size);
            m_blocks.push_back(std::move(block));
            m_used = 0;
            place = aligned(m_blocks.back(), size, alignment);
        }
        return place;
    }

    // The next `size` bytes of the block at `alignment`, or none when they do not fit.
    void* aligned(const Block& block, std::size_t size, std::size_t alignment)
    {
        const auto base = reinterpret_cast<std::uintptr_t>(block.bytes.get());
        const std::uintptr_t start = (base + m_used + alignment - 1) & ~std::uintptr_t(alignment - 1);
        if (start + size > base + block.size)
            return nullptr;
        m_used = std::size_t(start - base) + size;
        return block.bytes.get() + (start - base);
    }

    void do_deallocate(void* pointer, std::size_t size, std::size_t alignment) override
    {
        // Memory of the blocks goes with them; only what was handed out after sealing is freed.
        const auto* byte = static_cast<const std::byte*>(pointer);
        for (const Block& block : m_blocks) {
            if (byte >= block.bytes.get() && byte < block.bytes.get() + block.size)
                return;
        }
        // The unsized form: clang before 19 offers the sized aligned one only with
        // -fsized-deallocation, and the size adds nothing the allocator needs here.
        (void)size;
        ::operator delete(pointer, std::align_val_t(alignment));
    }

    bool do_is_equal(const boost::json::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<Block> m_blocks;
    std::size_t m_used = 0;
    bool m_sealed = false;
};

TreeArena::TreeArena() : m_storage(boost::json::make_shared_resource<Resource>(&m_resource)) {}

void TreeArena::seal() { m_resource->seal(); }

} // namespace velmora::json
