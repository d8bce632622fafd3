// The four game files the controller hashes, whatever the player's folder holds at their names:
// the start reaches the login page without waiting for them, the report and a token request wait
// for the records they need with the window live and showing that it is busy, a hash reads no
// further than its open found, and the run's end waits for no hash.

#include "controller_fixture.h"

#include "core/src/account/account_list.h"
#include "core/src/config/game_client.h"
#include "support/bounded_run.h"
#include "support/endless_files.h"
#include "utils/src/file_hash.h"

#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace ui = morvek::test::ui;
using morvek::test::must_happen_within;
using morvek::utils::file_fingerprint;
using morvek::utils::file_hash;

class controller_file_hashes : public morvek::test::controller_test {
protected:
    // Places what the start is to find at "orid.dll", then makes the controller: a construction
    // that waited for the file fails the test in bounded time instead of holding it.
    void SetUp() override
    {
        ASSERT_TRUE(reports.isValid());
        ASSERT_NO_FATAL_FAILURE(place_at_orid());
        if (IsSkipped()) return;
        morvek::test::finish_here_within(must_happen_within, "the controller's construction",
                                         [this] { controller_test::SetUp(); });
    }

    virtual void place_at_orid() {}

    // Hashed at every start and read by nothing else: the update does not manage it and the client
    // is never started here.
    fs::path orid() const { return game_directory() / std::string(morvek::core::game_client::orid_library); }
    // Sent with every token request.
    fs::path custom() const { return game_directory() / std::string(morvek::core::game_client::custom_pack); }

    // Asks for the report as the panel's button does, choosing file in the dialog.
    void save_report_as(const QString& file)
    {
        ui::modal_answerer answer(ui::save_file_as(file));
        controller->save_report();
        EXPECT_EQ(answer.titles().value(0), "Save As");
    }

    bool wait_for_report_message() const
    {
        return QTest::qWaitFor([&] { return message().has_value() && message()->title == "Report generation"; },
                               morvek::test::reply_wait_ms);
    }

    static QStringList lines_of(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).split('\n') : QStringList();
    }

    // The fingerprint lines of the report follow its title, version and time, in the records'
    // order: the client executable, "orid.dll", "custom.qzp", "skin.qzp".
    static constexpr qsizetype orid_line = 4;

    QTemporaryDir reports;
};

// --- what the start finds ----------------------------------------------------------------------

struct start_row {
    const char* name;
    // Makes the thing at the path; what the holder keeps stays until the test ends.
    std::function<std::shared_ptr<void>(const fs::path& file)> make;
};

class controller_start_files : public controller_file_hashes, public ::testing::WithParamInterface<start_row> {
protected:
    void place_at_orid() override { held = GetParam().make(orid()); }

    std::shared_ptr<void> held;
};

TEST_P(controller_start_files, neither_the_start_nor_the_report_waits_for_what_is_no_regular_file)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    const auto file = reports.filePath("report.txt");
    ASSERT_NO_FATAL_FAILURE(save_report_as(file));
    ASSERT_TRUE(wait_for_report_message()) << "the report waited for the file";
    EXPECT_EQ(message()->text, "Report saved successfully.");
    EXPECT_EQ(lines_of(file).value(orid_line), "") << "it cannot be opened as a file";
    EXPECT_EQ(controller->orid_hash().state, file_hash::not_read);
}

INSTANTIATE_TEST_SUITE_P(
    rows, controller_start_files,
    ::testing::Values(
        start_row{"fifo_held_open_by_a_writer",
                  [](const fs::path& file) -> std::shared_ptr<void> {
                      auto fifo = std::make_shared<morvek::test::held_fifo>(file);
                      EXPECT_EQ(fifo->error(), "");
                      return fifo;
                  }},
        start_row{"link_to_dev_zero",
                  [](const fs::path& file) -> std::shared_ptr<void> {
                      fs::create_symlink("/dev/zero", file);
                      return nullptr;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a file whose hash cannot finish while the test lasts --------------------------------------

class controller_endless_game_file : public controller_file_hashes {
protected:
    void place_at_orid() override
    {
        const auto made = morvek::test::make_endless_sparse_file(orid());
        if (!made) GTEST_SKIP() << made.error();
    }
};

TEST_F(controller_endless_game_file, the_login_page_shows_and_the_report_waits_for_the_hash_with_the_window_live)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(ui::type_into(controller->window(), "Master Account E-Mail", "alpha@example.test"));

    const auto file = reports.filePath("report.txt");
    ASSERT_NO_FATAL_FAILURE(save_report_as(file));
    EXPECT_FALSE(QFile::exists(file)) << "written before the file was hashed";
    EXPECT_FALSE(message().has_value());
    ASSERT_TRUE(ui::type_into(controller->window(), "Master Account Password", "alpha-pass"));

    // The file ends; its hash with it, and the report goes out with the record.
    fs::resize_file(orid(), 3);
    ASSERT_TRUE(wait_for_report_message());
    EXPECT_EQ(message()->text, "Report saved successfully.");
    EXPECT_EQ(controller->orid_hash().state, file_hash::hashed);
    EXPECT_EQ(lines_of(file).value(orid_line).toStdString(), file_fingerprint(controller->orid_hash()));
}

TEST_F(controller_endless_game_file, the_run_ends_at_once_during_the_hash)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    // As the entry ends a run: the event loop returns once the window is closed, then the
    // controller goes.
    QTimer::singleShot(0, controller->window(), [this] { controller->window()->close(); });
    morvek::test::finish_here_within(must_happen_within, "the run's end during an endless hash", [this] {
        QApplication::exec();
        controller.reset();
    });
}

// --- a token request ---------------------------------------------------------------------------

TEST_F(controller_file_hashes, a_token_request_waits_for_its_files_with_the_window_live)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    fs::create_directories(custom().parent_path());
    const auto made = morvek::test::make_endless_sparse_file(custom());
    if (!made) GTEST_SKIP() << made.error();
    ASSERT_TRUE(service->set_api_switch("token", {{"hang", true}}));
    ASSERT_TRUE(service->clear_journal());

    auto* accounts = controller->context()->account_list();
    morvek::test::finish_here_within(must_happen_within, "Play, while a file it sends cannot be hashed",
                                     [&] { accounts->play_account(2000001); });
    EXPECT_EQ(state(), "state_req_token_master");
    EXPECT_FALSE(controller->panels().account_stack->isEnabled());
    // The window goes on meanwhile, and takes no second request.
    ASSERT_TRUE(ui::select_tab(controller->window(), "Guest Access"));
    accounts->play_account(2000001);
    EXPECT_TRUE(api_requests().empty()) << "sent before its file was hashed";

    // The file ends; its hash with it, and the request goes out with the record.
    fs::resize_file(custom(), 11);
    ASSERT_TRUE(wait_for_api_requests(1));
    const auto journal = service->journal("api");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["path"], "/launcher/token/master/");
    EXPECT_EQ(controller->custom_hash().state, file_hash::hashed);
    EXPECT_EQ(journal[0]["decrypted"]["d_cs"], file_fingerprint(controller->custom_hash()));
}

// --- a file another program appends to while it is hashed -------------------------------------

class controller_growing_game_file : public controller_file_hashes {
protected:
    // Long enough that a hash reading to the end is still reading when the file starts growing.
    static constexpr std::uintmax_t found_size = 256 * 1024 * 1024 + 11;

    // Placed after the update, which removes from that folder what it does not know; the record
    // of the file as placed, by a digest of its own.
    file_hash place_custom() const
    {
        fs::create_directories(custom().parent_path());
        std::ofstream(custom(), std::ios::binary) << "custom pack";
        fs::resize_file(custom(), found_size);
        QFile placed(QString::fromStdString(custom().string()));
        QCryptographicHash digest(QCryptographicHash::Sha1);
        EXPECT_TRUE(placed.open(QIODevice::ReadOnly) && digest.addData(&placed));
        return file_hash{file_hash::hashed, custom(), static_cast<std::uint32_t>(found_size), digest.result()};
    }
};

TEST_F(controller_growing_game_file, play_hashes_what_the_open_found_and_sends_its_token_request)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    // The report waits for the start's hashes: none of them reads the file from then on.
    ASSERT_NO_FATAL_FAILURE(save_report_as(reports.filePath("report.txt")));
    ASSERT_TRUE(wait_for_report_message());
    const auto placed = place_custom();
    morvek::test::growing_file growing(custom());
    ASSERT_EQ(growing.error(), "");
    ASSERT_TRUE(service->set_api_switch("token", {{"hang", true}}));
    ASSERT_TRUE(service->clear_journal());

    controller->context()->account_list()->play_account(2000001);
    const bool sent = wait_for_api_requests(1);
    growing.stop();
    ASSERT_TRUE(sent) << "Play sent no token request while custom.qzp grew";
    const auto journal = service->journal("api");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["path"], "/launcher/token/master/");
    EXPECT_EQ(journal[0]["decrypted"]["fingerprints"]["d_cs"]["size"], found_size);
    EXPECT_EQ(journal[0]["decrypted"]["d_cs"], file_fingerprint(placed)) << "the hash went past what its open found";
}

// --- the window while a road waits for its files ------------------------------------------------

enum class waiting_road_t { play, guest_play, report };
enum class wait_end_t { files_hashed, replay_ends_the_run, run_ends };

struct wait_row {
    const char* name;
    waiting_road_t road;
    wait_end_t end;
};

void PrintTo(const wait_row& row, std::ostream* out) { *out << row.name; }

// The start's hash of "orid.dll" never ends, nor a token request's of "custom.qzp", until the test
// cuts the files short.
class controller_wait_cursor : public controller_file_hashes, public ::testing::WithParamInterface<wait_row> {
protected:
    void place_at_orid() override
    {
        const auto made = morvek::test::make_endless_sparse_file(orid());
        if (!made) GTEST_SKIP() << made.error();
    }

    QString report_file() const { return reports.filePath("report.txt"); }

    void begin(waiting_road_t road)
    {
        switch (road) {
        case waiting_road_t::play: controller->context()->account_list()->play_account(2000001); return;
        case waiting_road_t::guest_play: Q_EMIT controller->fsm_req_token_guest("beta01", "beta01-pass"); return;
        case waiting_road_t::report: save_report_as(report_file()); return;
        }
    }

    // The request, or the report's file.
    bool gone_out(waiting_road_t road) const
    {
        return road == waiting_road_t::report ? QFile::exists(report_file()) : !api_requests().empty();
    }

    void end(const wait_row& row)
    {
        switch (row.end) {
        case wait_end_t::files_hashed:
            fs::resize_file(orid(), 3);
            fs::resize_file(custom(), 11);
            ASSERT_TRUE(QTest::qWaitFor([&] { return gone_out(row.road); }, morvek::test::reply_wait_ms));
            return;
        case wait_end_t::replay_ends_the_run:
            controller->run_replay();
            ASSERT_TRUE(wait_until_finished());
            return;
        case wait_end_t::run_ends: controller.reset(); return;
        }
    }
};

TEST_P(controller_wait_cursor, is_over_the_window_while_the_files_are_awaited_and_goes_with_the_wait)
{
    const auto& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    fs::create_directories(custom().parent_path());
    const auto made = morvek::test::make_endless_sparse_file(custom());
    if (!made) GTEST_SKIP() << made.error();
    ASSERT_TRUE(service->set_api_switch("token", {{"hang", true}}));
    ASSERT_TRUE(service->clear_journal());

    ASSERT_NO_FATAL_FAILURE(begin(row.road));
    const auto* cursor = QGuiApplication::overrideCursor();
    EXPECT_TRUE(cursor != nullptr && cursor->shape() == Qt::WaitCursor)
        << "no wait cursor while " << row.name << " waited for its files";
    ASSERT_FALSE(gone_out(row.road)) << "the road did not wait for its files";

    ASSERT_NO_FATAL_FAILURE(end(row));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed after the wait";
}

INSTANTIATE_TEST_SUITE_P(
    rows, controller_wait_cursor,
    ::testing::Values(wait_row{"play_till_its_files_are_hashed", waiting_road_t::play, wait_end_t::files_hashed},
                      wait_row{"guest_play_till_its_files_are_hashed", waiting_road_t::guest_play,
                               wait_end_t::files_hashed},
                      wait_row{"report_till_its_files_are_hashed", waiting_road_t::report, wait_end_t::files_hashed},
                      wait_row{"play_till_a_replay_ends_the_run", waiting_road_t::play,
                               wait_end_t::replay_ends_the_run},
                      wait_row{"play_till_the_run_ends", waiting_road_t::play, wait_end_t::run_ends},
                      wait_row{"report_till_the_run_ends", waiting_road_t::report, wait_end_t::run_ends}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
