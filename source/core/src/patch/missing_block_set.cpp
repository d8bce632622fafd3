/*
 * Tracks missing blocks as one flag per slot of the index, with a running count kept in step by
 * add and remove; an id the index does not hold changes nothing and returns false.
 */
#include "core/src/patch/missing_block_set.h"

#include <span>

namespace morvek::core {

void missing_block_set::reset()
{
    // Sized to slot_count, the number of places, because slots are place offsets rather than dense
    // numbers.
    missing_.assign(index_.slot_count(), false);
    count_ = 0;
}

bool missing_block_set::add(const utils::sha1_digest& id)
{
    const auto slot = index_.slot_of(id);
    if (!slot || missing_[*slot]) return false;
    missing_[*slot] = true;
    ++count_;
    return true;
}

bool missing_block_set::remove(const utils::sha1_digest& id)
{
    const auto slot = index_.slot_of(id);
    if (!slot || !missing_[*slot]) return false;
    missing_[*slot] = false;
    --count_;
    return true;
}

bool missing_block_set::contains(const utils::sha1_digest& id) const
{
    const auto slot = index_.slot_of(id);
    return slot && missing_[*slot];
}

std::vector<utils::sha1_digest> missing_block_set::list() const
{
    std::vector<utils::sha1_digest> result;
    result.reserve(count_);
    index_.for_each_block([&](std::size_t slot, std::span<const block_index::place> places) {
        if (missing_[slot]) result.push_back(places.front().id);
    });
    return result;
}

} // namespace morvek::core
