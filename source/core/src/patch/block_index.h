#pragma once

#include "core/src/patch/patchdb.h"
#include "utils/src/sha1_digest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvek::core {

// Where the blocks of a database lie: for each block id, every file and position that holds it.
// One array sorted by id, 48 bytes a place: a hash map of lists cost more than twice that, and an
// update of a million files holds millions of places. A place names its file by the database's own
// key, so the index is rebuilt or cleared before any entry leaves the database it was built from.
class block_index {
public:
    struct place {
        utils::sha1_digest id;
        // The database's own item: its key names the file, its entry gives the block's length,
        // with no look-up by name.
        const patchdb::file_list::value_type* file = nullptr;
        std::int32_t index = 0;

        const std::string& path() const noexcept { return file->first; }
        const patchdb::file_entry& entry() const noexcept { return file->second; }
    };

    void build(const patchdb& db);
    void clear() noexcept;
    bool empty() const noexcept { return places_.empty(); }

    // Every place of the block; empty when no file holds it.
    std::span<const place> places_of(const utils::sha1_digest& id) const;
    bool contains(const utils::sha1_digest& id) const { return !places_of(id).empty(); }
    // A number for each distinct id, below slot_count(), for what a caller keeps of each block.
    std::optional<std::size_t> slot_of(const utils::sha1_digest& id) const;
    std::size_t slot_count() const noexcept { return places_.size(); }

    // Calls visit(slot, places) once for each distinct id, in the index's order.
    template <typename visit_t>
    void for_each_block(visit_t&& visit) const
    {
        for (std::size_t first = 0; first < places_.size();) {
            auto end = first + 1;
            while (end < places_.size() && places_[end].id == places_[first].id) ++end;
            visit(first, std::span<const place>(places_.data() + first, end - first));
            first = end;
        }
    }

private:
    std::vector<place> places_;
};

} // namespace morvek::core
