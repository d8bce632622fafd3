// An update that cannot be done on this machine: the page the user then sees keeps telling them
// the launcher is outdated, and says underneath what stood in the way, so that a full disk is
// seen as a full disk and not as a broken installation.

#include "e2e_fixture.h"

#include "support/folder_states.h"

#include <unistd.h>

#include <optional>
#include <regex>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;

const QString outdated_text = "Your version of Quilmar Launcher is outdated and an attempt to automatically update it "
                              "failed.\n\nYou should reinstall or manually update it.";

class e2e_update_failure_test : public e2e_test {
protected:
    std::optional<morvek::test::scoped_mount> disk_;
};

TEST_F(e2e_update_failure_test, a_full_disk_is_named_on_the_outdated_page)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs the super-user";
    // The game folder on a disk with room for less than the published game.
    disk_.emplace(morvek::test::scoped_mount::tmpfs(game_directory(), 16 * 1024));
    ASSERT_TRUE(disk_->mounted()) << disk_->error();

    start();
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Outdated", &text)) << "stuck in " << state() << "; " << screen();
    EXPECT_EQ(state(), "state_outdated");
    ASSERT_TRUE(text.startsWith(outdated_text + "\n")) << text.toStdString();
    const auto reason = text.mid(outdated_text.size()).trimmed().toStdString();
    EXPECT_TRUE(std::regex_match(reason, std::regex("Client update error: Patching: Not enough free space on the "
                                                    "disk: [\\d.,]+ [kMGTPE]?B to write, [\\d.,]+ [kMGTPE]?B free")))
        << reason;
    EXPECT_EQ(controller->notice_text(), "Your Quilmar Launcher is outdated.");
    snapshot("outdated-full-disk");
}

} // namespace
