// Closing the window in the middle of an update: the run ends at once, the update's threads are
// all joined and what the update did so far is kept.

#include "e2e_fixture.h"

#include "support/bounded_run.h"
#include "support/wait_bounds.h"

#include <QDirIterator>

#include <fstream>
#include <mutex>
#include <set>
#include <utility>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

// The threads of this process that run the update's workers: they carry the worker thread's
// class name, cut to the fifteen characters a thread name holds.
int worker_threads()
{
    int count = 0;
    QDirIterator tasks("/proc/self/task", QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile comm(tasks.next() + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "morvek::core::w") ++count;
    }
    return count;
}

class e2e_shutdown_test : public e2e_test {};

// The ids of the blocks the updater hands on to be written, as they go (from the updater's thread).
class delivered_blocks {
public:
    explicit delivered_blocks(core::updater* updater)
    {
        QObject::connect(updater, &core::updater::data_blocks_ready, updater,
                         [this](const std::unordered_map<std::string, core::shared_bytes>& blocks) {
                             std::lock_guard lock(mutex_);
                             for (const auto& [id, data] : blocks) ids_.push_back(id);
                         }, Qt::DirectConnection);
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(ids_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> ids_;
};

// The local patch database's record of a file, or null.
nlohmann::json file_record(const std::filesystem::path& database, const std::string& path)
{
    QFile file(QString::fromStdString(database.string()));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("patchdb")) return nullptr;
    for (const auto& record : json["patchdb"].value("files", nlohmann::json::array())) {
        if (record.value("path", std::string()) == path) return record;
    }
    return nullptr;
}

TEST_F(e2e_shutdown_test, closing_the_window_during_an_update_ends_the_run_cleanly)
{
    // The launcher's own data is already in place, so the update goes straight on to the game
    // data. Of that, the first block of the largest file never comes; the rest does.
    std::filesystem::create_directories(launcher_directory() / "licenses");
    std::ofstream(launcher_directory() / "licenses/readme.txt", std::ios::binary) << "licence e2e\n";
    const auto published = file_record(std::filesystem::path(service->patch_root()) / "client.qpdb", "gamedata/data.qzp");
    ASSERT_TRUE(published.is_object());
    const auto stuck = published["blocks"][0].get<std::string>();
    const auto stuck_path = "/blocks/" + stuck.substr(0, 2) + "/" + stuck.substr(2, 2) + "/" + stuck + ".qpbdata";
    // Held, and let stall, ten times longer than the bound on the stop below, so that a stop that
    // waited for the block, or for its transfer to give up, cannot pass.
    ASSERT_TRUE(service->set_patch_switch(stuck_path, {{"hang", true}, {"hang_ms", morvek::test::held_past_the_bound_ms}}));
    controller->updater()->set_transfer_limits(morvek::test::patient_transfer_limits());
    ASSERT_EQ(worker_threads(), 0);
    delivered_blocks delivered(controller->updater());

    start();
    ASSERT_TRUE(ui::wait_until(
        [&] {
            for (const auto& record : service->journal("patch")) {
                if (record.value("path", std::string()) == stuck_path) return true;
            }
            return false;
        }))
        << "the block was not asked for; " << screen();
    ASSERT_TRUE(ui::wait_until([&] { return ui::shows_text(window(), "Client update"); })) << screen();
    EXPECT_GT(worker_threads(), 0);
    EXPECT_EQ(state(), "state_client_update");
    // Blocks still on their way when the window closes are rightly left out; the window closes
    // once every block of the other files has been handed on to be written.
    std::set<std::string> awaited;
    for (const auto* path : {"gamedata/qodata/custom.qzp", "gamedata/qodata/skin.qzp"}) {
        const auto record = file_record(std::filesystem::path(service->patch_root()) / "client.qpdb", path);
        for (const auto& block : record["blocks"]) awaited.insert(block.get<std::string>());
    }
    for (const auto& id : delivered.take()) awaited.erase(id);
    ASSERT_TRUE(ui::wait_until(
        [&] {
            for (const auto& id : delivered.take()) awaited.erase(id);
            return awaited.empty();
        }))
        << awaited.size() << " blocks of the whole files never arrived";

    const auto code = run_until_quit([&] { window()->close(); });
    ASSERT_TRUE(code.has_value()) << "closing the last window did not end the run";
    EXPECT_EQ(*code, 0);

    // The entry destroys the controller after the event loop: the updater stops first and waits
    // for its threads, without waiting for the hanging download to give up.
    morvek::test::finish_here_within(morvek::test::must_happen_within, "the stop, which must not wait for the held block",
                                     [&] { controller.reset(); });
    EXPECT_EQ(worker_threads(), 0);

    // What came before the end is kept: the whole files and the local database that lists them.
    const auto database = game_directory() / "quilmar-client.qldb";
    for (const auto* path : {"gamedata/qodata/custom.qzp", "gamedata/qodata/skin.qzp"}) {
        SCOPED_TRACE(path);
        const auto local = file_record(database, path);
        ASSERT_TRUE(local.is_object()) << "not in the local database";
        EXPECT_EQ(local.value("checksum", std::string()),
                  file_record(std::filesystem::path(service->patch_root()) / "client.qpdb", path).value("checksum", std::string()));
    }
    const auto unfinished = file_record(database, "gamedata/data.qzp");
    EXPECT_TRUE(unfinished.is_null() ||
                unfinished.value("checksum", std::string()) != published.value("checksum", std::string()))
        << "a file with a missing block is not complete";
}

} // namespace
