#pragma once

#include "core/src/patch/patchdb.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace morvek::core {

// A database that knows whether its file holds what it holds: it is read through a const view, and
// every change goes through change(), which counts it. A save records the count it wrote, so that
// whether the file is behind is asked of the database, and no change can be made that the next
// save leaves out.
class tracked_patchdb {
public:
    explicit operator bool() const noexcept { return db_ != nullptr; }
    const patchdb* operator->() const noexcept { return db_.get(); }
    const patchdb& operator*() const noexcept { return *db_; }
    std::shared_ptr<const patchdb> shared() const noexcept { return db_; }

    // Takes a database as its file holds it (saved), or one its file does not hold yet.
    void reset(std::shared_ptr<patchdb> db, bool saved) noexcept
    {
        db_ = std::move(db);
        ++changes_;
        if (saved) saved_changes_ = changes_;
    }

    // The database, for a change: whatever the caller does with it counts as a change of what the
    // file must hold.
    patchdb& change() noexcept
    {
        ++changes_;
        return *db_;
    }

    // One entry of this database, reached through the const view, for a change.
    patchdb::file_entry& change(const patchdb::file_entry& entry) noexcept
    {
        ++changes_;
        return const_cast<patchdb::file_entry&>(entry);
    }

    // The patcher's verdict on a file of this database, which no file holds: it is not a change.
    void set_state(const patchdb::file_entry& entry, std::optional<std::uint32_t> state) noexcept
    {
        // The entry is one of this database's own, reached through the const view.
        const_cast<patchdb::file_entry&>(entry).state = state;
    }

    // Whether the file holds every change made so far.
    bool saved() const noexcept { return saved_changes_ == changes_; }
    // Records that the file now holds what the database holds.
    void mark_saved() noexcept { saved_changes_ = changes_; }

private:
    std::shared_ptr<patchdb> db_;
    std::uint64_t changes_ = 0;
    std::uint64_t saved_changes_ = 0;
};

} // namespace morvek::core
