/*
 * Keeps every block place of a patch database in one array sorted by digest bytes, then by
 * position, so a look-up is one binary search to the run of equal ids; the offset where a run
 * starts serves as its slot number.
 */
#include "core/src/patch/block_index.h"

#include <algorithm>

namespace morvek::core {

namespace {

bool id_before(const utils::sha1_digest& a, const utils::sha1_digest& b)
{
    const auto x = a.bytes();
    const auto y = b.bytes();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

void block_index::build(const patchdb& db)
{
    clear();
    std::size_t count = 0;
    for (const auto& [path, entry] : db.files) count += entry.blocks.size();
    places_.reserve(count);
    for (const auto& item : db.files) {
        const auto& blocks = item.second.blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            places_.push_back(place{blocks[i], &item, static_cast<std::int32_t>(i)});
        }
    }
    // Sorted in place: a stable sort would borrow half as much again.
    std::sort(places_.begin(), places_.end(), [](const place& a, const place& b) {
        if (id_before(a.id, b.id)) return true;
        return !id_before(b.id, a.id) && a.index < b.index;
    });
}

void block_index::clear() noexcept
{
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<place>().swap(places_);
}

std::span<const block_index::place> block_index::places_of(const utils::sha1_digest& id) const
{
    // One search: a block lies in one place or a few, next to each other.
    const auto first = std::ranges::lower_bound(places_, id, id_before, &place::id);
    auto last = first;
    while (last != places_.end() && last->id == id) ++last;
    return {first, last};
}

std::optional<std::size_t> block_index::slot_of(const utils::sha1_digest& id) const
{
    const auto places = places_of(id);
    if (places.empty()) return std::nullopt;
    // The slot is where the id's run starts: with places A, A, B, A gets 0 and B gets 2, so slots
    // skip numbers.
    return static_cast<std::size_t>(places.data() - places_.data());
}

} // namespace morvek::core
