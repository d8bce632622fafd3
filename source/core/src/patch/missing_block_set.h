#pragma once

#include "core/src/patch/block_index.h"
#include "utils/src/sha1_digest.h"

#include <cstddef>
#include <vector>

namespace morvek::core {

// The blocks of the remote index that are still to be taken in, a bit a block by the index's slots:
// an update of a million files misses millions. Only blocks of the index are ever missing.
class missing_block_set {
public:
    // The index must outlive the set; reset() is called whenever it is built anew.
    explicit missing_block_set(const block_index& index) : index_(index) {}

    // Nothing missing, for the blocks the index holds now.
    void reset();
    // Whether the block was not missing before.
    bool add(const utils::sha1_digest& id);
    // Whether the block was missing.
    bool remove(const utils::sha1_digest& id);
    bool contains(const utils::sha1_digest& id) const;
    std::size_t count() const noexcept { return count_; }
    // The missing ids, in the index's order.
    std::vector<utils::sha1_digest> list() const;

private:
    const block_index& index_;
    std::vector<bool> missing_;
    std::size_t count_ = 0;
};

} // namespace morvek::core
