// The ways out of the launcher, pressed as a user does: the service's pages, the control panel,
// the game folders, the companion AI's configuration program and the report.

#include "e2e_fixture.h"
#include "support/desktop_opener.h"
#include "support/running_programs.h"

#include "core/src/system/sysinfo.h"
#include "platform/src/sign_of_life.h"
#include "utils/src/file_hash.h"
#include "utils/src/text.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace morvek;
using namespace std::chrono_literals;
using morvek::test::desktop_opener;
using morvek::test::e2e_test;
namespace ui = morvek::test::ui;
namespace fs = std::filesystem;

class e2e_links_test : public e2e_test {
protected:
    void start_to_login()
    {
        start();
        ASSERT_TRUE(wait_for_state("state_login")) << "stuck in " << state() << "; " << screen();
        ASSERT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; })) << screen();
    }

    void start_to_account_list()
    {
        ASSERT_NO_FATAL_FAILURE(start_to_login());
        ASSERT_TRUE(ui::type_into(window(), "Master Account E-Mail", "alpha@example.test"));
        ASSERT_TRUE(ui::type_into(window(), "Master Account Password", "alpha-pass"));
        ASSERT_TRUE(ui::click(window(), "Log in"));
        ASSERT_TRUE(wait_for_state("state_account_list")) << "stuck in " << state() << "; " << screen();
    }

    // Presses the button and returns the one address it handed to the desktop.
    QUrl address_of(const QString& button)
    {
        urls.clear();
        if (!ui::click(window(), button)) {
            ADD_FAILURE() << "no button " << button.toStdString() << "; " << screen();
            return {};
        }
        if (!urls.wait_for(1)) {
            ADD_FAILURE() << button.toStdString() << " opened nothing";
            return {};
        }
        EXPECT_EQ(urls.urls().size(), 1u);
        return urls.urls().front();
    }

    static QString web_host() { return QString::fromStdString(service->web_host()); }

    static QString read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
};

TEST_F(e2e_links_test, tools_open_the_pages_of_the_current_server)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    const auto base = "https://" + web_host() + "/launcher/link/";
    EXPECT_EQ(address_of("Tech Support"), QUrl(base + "help"));
    EXPECT_EQ(address_of("Server Info"), QUrl(base + "serverinfo"));
    EXPECT_EQ(address_of("FAQ"), QUrl(base + "faq"));
    EXPECT_EQ(address_of("Rules"), QUrl(base + "tos"));
}

TEST_F(e2e_links_test, control_panel_and_account_creation)
{
    ASSERT_NO_FATAL_FAILURE(start_to_account_list());
    const auto base = "https://" + web_host();

    ASSERT_TRUE(ui::select_tab(window(), "Game Account List"));
    EXPECT_EQ(address_of("Create new"), QUrl(base + "/launcher/link/gcreate"));
    ASSERT_TRUE(ui::click_cell(window(), "alpha01", false));
    EXPECT_EQ(address_of("Show in CP"), QUrl(base + "/account/view/?id=2000001"));

    ASSERT_TRUE(ui::select_tab(window(), "Character List"));
    ASSERT_TRUE(ui::click_cell(window(), "Aldric", false));
    EXPECT_EQ(address_of("Show in CP"), QUrl(base + "/character/view/?id=150001"));

    // The account panel's menu entry.
    urls.clear();
    QAction* create = nullptr;
    for (auto* action : window()->findChildren<QAction*>()) {
        if (action->text() == "Create new Game Account") create = action;
    }
    ASSERT_NE(create, nullptr);
    create->trigger();
    ASSERT_TRUE(urls.wait_for(1));
    EXPECT_EQ(urls.urls().front(), QUrl(base + "/launcher/link/gcreate"));
}

struct folder_row {
    const char* button;
    const char* tab;
    const char* sub_folder;
};

TEST_F(e2e_links_test, folder_buttons_open_the_prepared_game_folders)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    const std::vector<folder_row> rows{
        {"Game folder", "Settings", ""},
        {"Custom skins folder (Skin)", "Settings", "skin"},
        {"Guild emblems folder (emblem)", "Settings", "emblem"},
        {"Companion custom AI folder (AI/USER_AI)", "Settings", "AI/USER_AI"},
        {"Saved screnshots folder (ScreenShot)", "Settings", "ScreenShot"},
        {"Saved replays folder (Replay)", "Settings", "Replay"},
        {"Saved chat logs folder (Chat)", "Settings", "Chat"},
        {"Saved private chat logs folder (Whisper)", "Settings", "Whisper"},
        {"Open launcher logs folder", "Detailed Patch Info", "Logs"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        // Every button creates a client folder the user removed.
        fs::remove_all(game_directory() / "Whisper");
        ASSERT_TRUE(ui::select_tab(window(), row.tab));
        const auto url = address_of(row.button);
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_FALSE(url.toString().startsWith("file:////")) << url.toString().toStdString();
        const fs::path opened(url.toLocalFile().toStdString());
        EXPECT_EQ(fs::canonical(opened), fs::canonical(game_directory() / row.sub_folder));
        EXPECT_TRUE(fs::is_directory(game_directory() / "Whisper"));
    }
}

// The folder is named by the user; the address must still lead to it, whole.
class e2e_odd_folder_test : public e2e_links_test {
protected:
    QString launcher_folder_name() const override { return QStringLiteral("clan #1? 100%"); }
};

TEST_F(e2e_odd_folder_test, game_folder_with_hash_and_question_mark_in_its_name)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_TRUE(ui::select_tab(window(), "Settings"));
    const auto url = address_of("Game folder");
    EXPECT_EQ(fs::canonical(url.toLocalFile().toStdString()), fs::canonical(game_directory()));
}

class e2e_companion_test : public e2e_links_test {
protected:
    fs::path ai_folder() const { return game_directory() / "AI/quilmar"; }

    void press_companion_button()
    {
        ASSERT_TRUE(ui::select_tab(window(), "Settings"));
        urls.clear();
        ASSERT_TRUE(ui::click(window(), "Companion AI configuration"));
    }
};

TEST_F(e2e_companion_test, starts_the_configuration_program_in_the_ai_folder)
{
    ASSERT_TRUE(morvek::test::install_standin(qstring(ai_folder()), "config.exe"));
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_NO_FATAL_FAILURE(press_companion_button());

    const auto starts = standin_starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fs::path(starts[0].value("program_path", std::string())).filename(), "config.exe");
    EXPECT_EQ(fs::canonical(starts[0].value("cwd", std::string())), fs::canonical(ai_folder()));
    EXPECT_EQ(starts[0]["args"], nlohmann::json::array());
    EXPECT_TRUE(urls.urls().empty());
    EXPECT_EQ(state(), "state_login") << "the launcher stays";
}

TEST_F(e2e_companion_test, opens_the_ai_folder_when_there_is_no_program)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_NO_FATAL_FAILURE(press_companion_button());
    ASSERT_TRUE(urls.wait_for(1));
    EXPECT_EQ(fs::weakly_canonical(urls.urls().front().toLocalFile().toStdString()),
              fs::weakly_canonical(ai_folder()));
}

TEST_F(e2e_companion_test, never_starts_a_program_outside_the_ai_folders)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(morvek::test::install_standin(elsewhere.path(), "payload.exe"));
    fs::create_directories(ai_folder());
    fs::create_symlink(elsewhere.filePath("payload.exe").toStdString(), ai_folder() / "config.exe");
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_NO_FATAL_FAILURE(press_companion_button());

    ASSERT_TRUE(urls.wait_for(1)) << "the folder opens instead";
    EXPECT_EQ(fs::canonical(urls.urls().front().toLocalFile().toStdString()), fs::canonical(ai_folder()));
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(root_.path()));
    ASSERT_TRUE(morvek::test::wait_until_none_runs_from(elsewhere.path()));
    EXPECT_TRUE(morvek::test::read_standin_records(records_).empty());
}

TEST_F(e2e_companion_test, a_program_that_cannot_start_shows_an_error)
{
    fs::create_directories(ai_folder());
    std::ofstream(ai_folder() / "config.exe") << "not a program";
    fs::permissions(ai_folder() / "config.exe", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ASSERT_NO_FATAL_FAILURE(press_companion_button());

    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Error", &text)) << screen();
    EXPECT_EQ(text, "There was an error while running the Companion AI configuration program.\n\nPlease try "
                    "again or report the issue.");
    EXPECT_EQ(pages()->queued_message_count(), 1u) << "one message";
    ASSERT_TRUE(ui::wait_until([&] { return !pages()->in_transition(); }));
    ASSERT_TRUE(ui::click(pages(), "Ok"));
    EXPECT_TRUE(ui::wait_until([&] { return ui::current_message(pages()) == nullptr; }))
        << ui::message_title(ui::current_message(pages())).toStdString() << ": "
        << ui::message_text(ui::current_message(pages())).toStdString();
    EXPECT_EQ(state(), "state_login");
}

TEST_F(e2e_links_test, settings_page_shows_the_configuration_and_saves_it)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    config().set_windowed();
    ASSERT_TRUE(ui::select_tab(window(), "Settings"));
    ASSERT_TRUE(ui::click(window(), "Graphics / Sound / Game Settings"));
    ASSERT_TRUE(ui::wait_until([&] { return ui::shows_text(window(), "Apply"); })) << screen();
    EXPECT_EQ(pages()->currentWidget(), window()->page(gui::main_window::settings_page));
    snapshot("demo_settings");
    ASSERT_TRUE(ui::click(window(), "Cancel"));
    EXPECT_TRUE(ui::wait_until([&] { return pages()->currentWidget() == window()->page(gui::main_window::home_page); }));
}

class e2e_report_test : public e2e_links_test {
protected:
    // The report as it must read, as a pattern: the time and the fingerprints vary.
    QRegularExpression expected_report() const
    {
        const auto& system = *context_->sysinfo();
        const auto escape = [](const std::string& text) {
            return QRegularExpression::escape(QString::fromStdString(text));
        };
        const QString rule80(80, '=');
        QString pattern = "^Quilmar Online Patch Version Checker Log\n"
                          "Log v\\.5\\.0\\.10\n"
                          "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\+0000\n"
                          "02(:[0-9a-f]{2}){25}\n"         // the client executable, there from the start
                          "((02(:[0-9a-f]{2}){25})?\n){3}" // the other three, hashed as the update installs them
                          + QString(64, '=') + "\n"
                          "Game data:\nVersion: e2e-1 \\(e2e-1\\)\n" + rule80 + "\n"
                          "Libraries:\nVersion: e2e-1 \\(e2e-1\\)\n" + rule80 + "\n"
                          "Launcher:\nVersion: 5\\.0\\.10 \\(5\\.0\\.10\\)\n" + rule80 + "\n"
                          "\n"
                          "System Info: " + escape(system.os_name()) + " / " + escape(system.os_version()) + " \\(" +
                          QRegularExpression::escape(QSysInfo::kernelVersion()) + "\\)\n"
                          "Game Directory: " + escape(utils::path_to_string(game_directory())) + "\n"
                          "Launcher Directory: " + escape(utils::path_to_string(launcher_directory())) + "\n$";
        return QRegularExpression(pattern);
    }

    void request_report()
    {
        ASSERT_TRUE(ui::select_tab(window(), "Detailed Patch Info"));
        ASSERT_TRUE(ui::click(window(), "Generate a Report File"));
    }
};

TEST_F(e2e_report_test, saves_the_report_where_the_user_chooses)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    const auto file = root_.filePath("support/my report.txt");
    QDir().mkpath(root_.filePath("support"));
    // Saved over an older report: its content is replaced.
    ASSERT_TRUE(write_file(file, QByteArray(10000, 'x')));
    ui::modal_answerer answer(ui::save_file_as(file));
    ASSERT_NO_FATAL_FAILURE(request_report());

    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Report generation", &text)) << screen();
    EXPECT_EQ(text, "Report saved successfully.");
    snapshot("demo_report_saved");
    EXPECT_EQ(answer.titles().value(0), "Save As");
    const auto report = read(file);
    EXPECT_TRUE(expected_report().match(report).hasMatch()) << report.toStdString() << "\nshould match\n"
                                                            << expected_report().pattern().toStdString();
    // The fingerprints are the controller's records, the first the client executable's as hashed
    // when the launcher started.
    const auto hash = utils::compute_file_hash(game_directory() / core::game_client::executable_name());
    const auto lines = report.split('\n');
    EXPECT_EQ(lines.value(3).toStdString(), utils::file_fingerprint(hash));
    EXPECT_EQ(lines.value(3).toStdString(), utils::file_fingerprint(controller->executable_hash()));
    EXPECT_EQ(lines.value(4).toStdString(), utils::file_fingerprint(controller->orid_hash()));
    EXPECT_EQ(lines.value(5).toStdString(), utils::file_fingerprint(controller->custom_hash()));
    EXPECT_EQ(lines.value(6).toStdString(), utils::file_fingerprint(controller->skin_hash()));
    ASSERT_TRUE(ui::click(pages(), "Ok"));
}

TEST_F(e2e_report_test, offers_the_home_folder_first)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    QString offered;
    QString filter;
    ui::modal_answerer answer([&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            offered = files->selectedFiles().value(0);
            filter = files->nameFilters().join(";;");
            files->reject();
        }
    });
    ASSERT_NO_FATAL_FAILURE(request_report());
    ASSERT_TRUE(ui::wait_until([&] { return !offered.isEmpty(); }));
    EXPECT_EQ(offered, QDir::homePath() + "/Quilmar Online Report.txt");
    EXPECT_EQ(filter, "Text files (*.txt);;All files (*.*)");
    // A cancelled dialog says nothing: once it is gone, the report has run its course.
    ASSERT_TRUE(
        ui::wait_until([&] { return QApplication::activeModalWidget() == nullptr && !pages()->in_transition(); }));
    EXPECT_EQ(ui::current_message(pages()), nullptr) << screen();
}

TEST_F(e2e_report_test, a_file_that_cannot_be_written_is_reported)
{
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    ui::modal_answerer answer(ui::save_file_as("/dev/full"));
    ASSERT_NO_FATAL_FAILURE(request_report());
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Report generation", &text)) << screen();
    EXPECT_EQ(text, "Unable to write file /dev/full.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone again";
}

// The demo's own game, as scripts/run.sh serves it: the files the report fingerprints, under the
// launcher's own names, are the ones the demo installs, so a file moved on either side leaves a
// line of the demo's report empty.
class e2e_demo_report_test : public e2e_report_test {
protected:
    static void SetUpTestSuite() { start_service([] {}, {QStringLiteral("--demo")}); }
};

TEST_F(e2e_demo_report_test, the_next_start_fingerprints_every_game_file_the_demo_installed)
{
    // In the report's order. The demo serves no client: the stand-in takes its place, as in run.sh.
    const std::string fingerprinted[] = {core::game_client::executable_name(),
                                         std::string(core::game_client::orid_library),
                                         std::string(core::game_client::custom_pack),
                                         std::string(core::game_client::skin_pack)};
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    for (const auto& file : fingerprinted) {
        EXPECT_TRUE(fs::is_regular_file(game_directory() / file)) << file << " is not there after the demo's update";
    }

    // A start hashes what it finds; the first one found the folder before its update.
    make_controller();
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    const auto file = root_.filePath("demo report.txt");
    ui::modal_answerer answer(ui::save_file_as(file));
    ASSERT_NO_FATAL_FAILURE(request_report());
    QString text;
    ASSERT_TRUE(ui::wait_for_message(pages(), "Report generation", &text)) << screen();
    EXPECT_EQ(text, "Report saved successfully.");
    const auto report = read(file);
    const auto lines = report.split('\n');
    for (std::size_t i = 0; i < std::size(fingerprinted); ++i) {
        const auto expected = utils::file_fingerprint(utils::compute_file_hash(game_directory() / fingerprinted[i]));
        EXPECT_FALSE(expected.empty()) << fingerprinted[i] << " cannot be read";
        EXPECT_EQ(lines.value(3 + static_cast<qsizetype>(i)).toStdString(), expected)
            << "the line of " << fingerprinted[i] << " in\n" << report.toStdString();
    }
    ASSERT_TRUE(ui::click(pages(), "Ok"));
}

// --- the desktop's own opener ----------------------------------------------------------------------

// What Qt says when it finds nothing to open an address with.
QStringList missing_opener;
QtMessageHandler earlier_handler = nullptr;

void note_missing_opener(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith("Unable to detect")) missing_opener << text;
    if (earlier_handler != nullptr) earlier_handler(type, context, text);
}

// The buttons the road below presses; a folder button's address leads to its folder below the
// game folder, the tools' link to the service's page.
struct desktop_button {
    const char* text;
    const char* tab; // null: on every page
    const char* folder; // null: the FAQ page
};

constexpr desktop_button desktop_buttons[] = {
    {"FAQ", nullptr, nullptr},
    {"Game folder", "Settings", ""},
    {"Open launcher logs folder", "Detailed Patch Info", "Logs"},
};

// The program as its entry runs it, in a process of its own that a test below starts with the
// descriptors and the desktop of its row. The addresses it opens are not captured: Qt's desktop
// services hand them to the desktop's opener, the stand-in of support/desktop_opener.h. It presses
// the buttons MORVEK_TEST_BUTTONS names, each once the stand-in has recorded the one before, and
// checks what the stand-in was given: the button's address, and the player's file
// (MORVEK_TEST_PLAYER_FILE) at the number MORVEK_TEST_PLAYER_FILE_KEPT_AT says, or nowhere. A
// folder comes as a file address when MORVEK_TEST_FOLDER_GIVEN_AS says so, else as a path.
class desktop_road_child : public e2e_links_test {
protected:
    void SetUp() override
    {
        // First, as the entry does.
        platform::take_sign_of_life_channel();
        ASSERT_NO_FATAL_FAILURE(e2e_links_test::SetUp());
        for (const auto* scheme : {"https", "http", "file"}) QDesktopServices::unsetUrlHandler(scheme);
        earlier_handler = qInstallMessageHandler(note_missing_opener);
    }

    void TearDown() override
    {
        qInstallMessageHandler(earlier_handler);
        e2e_links_test::TearDown();
    }

    void expect_address(const desktop_button& button, const QString& opened)
    {
        if (button.folder == nullptr) {
            EXPECT_EQ(QUrl(opened), QUrl("https://" + web_host() + "/launcher/link/faq"));
            return;
        }
        // A file address, or the path of one where the opener was found by the folder's type.
        const QUrl url(opened);
        EXPECT_EQ(url.isLocalFile(), qEnvironmentVariable("MORVEK_TEST_FOLDER_GIVEN_AS") == "file address")
            << opened.toStdString();
        const fs::path path = (url.isLocalFile() ? url.toLocalFile() : opened).toStdString();
        EXPECT_EQ(fs::weakly_canonical(path), fs::weakly_canonical(game_directory() / button.folder))
            << opened.toStdString();
    }

    void expect_player_s_file(const nlohmann::json& descriptors)
    {
        const auto file = qEnvironmentVariable("MORVEK_TEST_PLAYER_FILE").toStdString();
        if (file.empty()) return;
        std::vector<int> holding;
        for (const auto& [number, names] : descriptors.items()) {
            if (names.get<std::string>() == file) holding.push_back(std::stoi(number));
        }
        std::vector<int> kept;
        const auto kept_at = qEnvironmentVariable("MORVEK_TEST_PLAYER_FILE_KEPT_AT");
        if (!kept_at.isEmpty()) kept.push_back(kept_at.toInt());
        EXPECT_EQ(holding, kept) << "descriptors of the player's file " << file << " in " << descriptors.dump();
    }
};

TEST_F(desktop_road_child, DISABLED_presses_the_buttons_it_is_given)
{
    ASSERT_NO_FATAL_FAILURE(start_to_login());
    platform::report_sign_of_life();
    const auto records = qEnvironmentVariable("MORVEK_TEST_OPENER_RECORDS");
    std::size_t pressed = 0;
    for (const auto& text : qEnvironmentVariable("MORVEK_TEST_BUTTONS").split(',')) {
        SCOPED_TRACE(text.toStdString());
        const auto* button = std::find_if(std::begin(desktop_buttons), std::end(desktop_buttons),
                                          [&](const desktop_button& candidate) { return text == candidate.text; });
        ASSERT_NE(button, std::end(desktop_buttons));
        if (button->tab != nullptr) {
            ASSERT_TRUE(ui::select_tab(window(), button->tab)) << screen();
        }
        ASSERT_TRUE(ui::click(window(), text)) << screen();
        ++pressed;
        nlohmann::json openings;
        ASSERT_TRUE(ui::wait_until([&] {
            openings = only_starts(morvek::test::read_standin_records(records));
            return openings.size() >= pressed || !missing_opener.isEmpty();
        })) << "the desktop's opener never ran";
        ASSERT_TRUE(missing_opener.isEmpty()) << missing_opener.join('\n').toStdString();
        ASSERT_EQ(openings.size(), pressed) << openings.dump();
        const auto& opening = openings.back();
        ASSERT_EQ(opening["args"].size(), 1u) << opening.dump();
        expect_address(*button, QString::fromStdString(opening["args"][0].get<std::string>()));
        expect_player_s_file(opening["descriptors"]);
    }
}

// Starts the road above in a process of its own, with the desktop and the descriptors a test
// gives it.
class e2e_desktop_opener_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(opener.installed()) << opener.error().toStdString(); }

    // True when the road passed; what it wrote goes to output.
    bool press(const QStringList& buttons, QProcessEnvironment environment, QByteArray& output,
               const std::function<void()>& place_descriptors = {})
    {
        environment.insert("MORVEK_TEST_BUTTONS", buttons.join(','));
        environment.insert("MORVEK_TEST_OPENER_RECORDS", opener.records_file());
        QProcess road;
        road.setProcessEnvironment(environment);
        road.setProcessChannelMode(QProcess::MergedChannels);
        if (place_descriptors) road.setChildProcessModifier(place_descriptors);
        road.start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=desktop_road_child.DISABLED_presses_the_buttons_it_is_given",
                    "--gtest_also_run_disabled_tests"});
        // Each of the road's own waits ends it first.
        const bool ended = road.waitForFinished(morvek::test::held_past_the_bound_ms);
        output = road.readAll();
        return ended && road.exitStatus() == QProcess::NormalExit && road.exitCode() == 0;
    }

    QTemporaryDir dir;
    desktop_opener opener{dir.filePath("desktop")};
};

struct named_descriptor_row {
    const char* name;
    // Where the player's file stands, which the variable names.
    int number;
    // Where a program the launcher's desktop opener runs holds it: -1 for nowhere.
    int kept_at;
};

std::ostream& operator<<(std::ostream& out, const named_descriptor_row& row)
{
    return out << row.name;
}

class e2e_named_descriptor_test : public e2e_desktop_opener_test,
                                  public ::testing::WithParamInterface<named_descriptor_row> {};

// The launcher started with one of the player's files open and the sign-of-life variable naming
// it, as no launcher that restarted it would: no pipe. The page a link opens in the desktop's
// browser must not get the file; a standard stream stays what it was.
TEST_P(e2e_named_descriptor_test, reaches_the_desktop_s_opener_only_as_a_standard_stream)
{
    const auto& row = GetParam();
    const auto file = dir.filePath("notes.txt");
    const int handle = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(handle, 0);
    auto environment =
        opener.environment(QProcessEnvironment::systemEnvironment(), desktop_opener::named_by_t::browser_variable);
    environment.insert(QString::fromLatin1(platform::sign_of_life_variable), QString::number(row.number));
    environment.insert("MORVEK_TEST_PLAYER_FILE", file);
    if (row.kept_at >= 0) environment.insert("MORVEK_TEST_PLAYER_FILE_KEPT_AT", QString::number(row.kept_at));
    QByteArray output;
    const bool passed = press({"FAQ"}, environment, output, [handle, number = row.number] { ::dup2(handle, number); });
    ::close(handle);
    EXPECT_TRUE(passed) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(rows, e2e_named_descriptor_test,
                         ::testing::Values(named_descriptor_row{"a_file_at_3", 3, -1},
                                           named_descriptor_row{"a_file_above_3", 9, -1},
                                           // As a player's "2>errors.txt" gives it.
                                           named_descriptor_row{"a_standard_stream", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct desktop_row {
    const char* name;
    desktop_opener::named_by_t named_by;
    // How xdg-open hands a folder on: as the path, to the application of the folder's type; as the
    // address it was given, to the browser.
    const char* folder_given_as;
};

std::ostream& operator<<(std::ostream& out, const desktop_row& row)
{
    return out << row.name;
}

class e2e_desktop_buttons_test : public e2e_desktop_opener_test, public ::testing::WithParamInterface<desktop_row> {};

// A display without a desktop environment, as on a freshly installed machine: the folder buttons
// and the tools' links reach whatever the machine opens addresses with, through Qt's desktop
// services and xdg-open.
TEST_P(e2e_desktop_buttons_test, reach_the_machine_s_opener)
{
    auto environment = opener.environment(QProcessEnvironment::systemEnvironment(), GetParam().named_by);
    environment.insert("MORVEK_TEST_FOLDER_GIVEN_AS", GetParam().folder_given_as);
    QByteArray output;
    EXPECT_TRUE(press({"FAQ", "Game folder", "Open launcher logs folder"}, environment, output))
        << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(rows, e2e_desktop_buttons_test,
                         ::testing::Values(desktop_row{"default_applications",
                                                       desktop_opener::named_by_t::default_applications, "path"},
                                           desktop_row{"browser_variable", desktop_opener::named_by_t::browser_variable,
                                                       "file address"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
