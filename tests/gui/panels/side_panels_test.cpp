/*
 * Tests the launcher's side panels (status, patch information, options, settings and update
 * progress) through what a user sees: labels, buttons, progress bars and the news box. label_with,
 * beside and button find widgets by their visible text, and beside reads the cell next to a
 * caption in its grid row. Parameter tables drive each panel's methods. version_cases feeds both
 * the status and patch-information panels, so each row holds both panels' expected text and
 * colour. The notice suites check that server markup loads no files and cannot stall layout, and
 * each fixture builds its panel over a temp_context.
 */
#include "gui/src/panels/options_widget.h"
#include "gui/src/panels/patch_info_widget.h"
#include "gui/src/settings/settings_mini_widget.h"
#include "gui/src/panels/status_widget.h"
#include "gui/src/panels/update_progress_widget.h"

#include "core/src/config/component_version.h"
#include "core/src/config/context.h"
#include "core/src/patch_info/patch_info.h"
#include "utils/src/format_size.h"
#include "support/bounded_run.h"
#include "support/temp_context.h"
#include "support/wait_bounds.h"
#include "utils/src/format.h"
#include "widgets/src/markup_budget.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using morvek::core::patch_info::client_component_type;
using morvek::core::patch_info::online_status;
using morvek::core::patch_info::server_mode;
using morvek::core::patch_info::server_modes;
using morvek::core::patch_info::server_type;
using opt = std::optional<std::string>;

// The stylesheets the panels are expected to set; plain is the empty stylesheet a widget keeps
// when no colour is applied.
constexpr const char* green = "color: chartreuse";
constexpr const char* gold = "color: gold";
constexpr const char* red = "color: #FF4A4A";
constexpr const char* plain = "";

// Searches every child QLabel at any depth and returns the first whose text matches exactly. On no
// match it records a non-fatal failure and returns null, so callers must assert before they
// dereference it.
QLabel* label_with(QWidget* parent, const QString& text)
{
    for (auto* label : parent->findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    ADD_FAILURE() << "no label " << text.toStdString();
    return nullptr;
}

// The widget `offset` columns right of the label with this caption in its grid row.
QLabel* beside(QWidget* parent, const QString& caption, int offset = 1)
{
    auto* label = label_with(parent, caption);
    if (label == nullptr) return nullptr;
    // The caption's own parent widget must be laid out by a QGridLayout, or there is no row to
    // read and the result is null.
    auto* grid = qobject_cast<QGridLayout*>(label->parentWidget()->layout());
    if (grid == nullptr) return nullptr;
    int row = 0, column = 0, rows = 0, columns = 0;
    // Example: a caption at row 0, column 0 with offset 2 reads cell (0, 2), which is the version
    // column of the patch-information panel.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    auto* item = grid->itemAtPosition(row, column + offset);
    // An empty cell or a widget that is not a label yields null, and unlike label_with it records
    // no failure.
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// Same search as label_with, over buttons: the first exact text match wins, otherwise a non-fatal
// failure and null.
QPushButton* button(QWidget* parent, const QString& text)
{
    for (auto* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// A small real picture, narrow and tall: text that shows it grows to its height.
bool write_tall_picture(const QString& file, int height)
{
    QImage image(8, height, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    // Returns false when the PNG cannot be written, and callers assert on it so a test never runs
    // without its picture.
    return image.save(file, "PNG");
}

// A context whose component version records are the controller's three.
std::shared_ptr<morvek::core::context> with_components(const morvek::test::temp_context& temp)
{
    // Each entry of component_type_names gets a record keyed by its id, replacing any record
    // already held for that id.
    auto context = temp.context();
    for (const auto& [id, name] : morvek::core::patch_info::component_type_names) {
        context->component_versions()[id] = std::make_unique<morvek::core::component_version>(
            static_cast<std::uint32_t>(id), name);
    }
    return context;
}

// ---- status panel -------------------------------------------------------------------------

class status_test : public ::testing::Test {
protected:
    // temp is declared before panel, so it is built first and the panel's initializer can take its
    // context; members are destroyed in reverse order, so the panel goes before the context.
    morvek::test::temp_context temp;
    morvek::gui::status_widget panel{temp.context()};
};

TEST_F(status_test, starts_with_every_state_being_checked)
{
    // Three server rows and three client rows; before any report, each shows "Checking...".
    for (const char* caption : {"Login:", "Char:", "Map:", "Game data", "Libraries", "Launcher"}) {
        auto* state = beside(&panel, QString::fromLatin1(caption));
        ASSERT_NE(state, nullptr) << caption;
        EXPECT_EQ(state->text(), QStringLiteral("Checking...")) << caption;
    }
    auto* news = panel.findChild<QTextEdit*>();
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->toPlainText(), QStringLiteral("Loading news..."));
    EXPECT_TRUE(news->isReadOnly());
    EXPECT_EQ(panel.title(), QStringLiteral("Status"));
}

// status is an int rather than an online_status, so a row can pass a value outside the
// enumeration, such as -1, through the cast in the test.
struct server_case {
    const char* name;
    server_type type;
    int status;
    const char* caption;
    const char* text;
    const char* colour;
};

class server_status : public status_test, public ::testing::WithParamInterface<server_case> {};

TEST_P(server_status, shows_state_and_colour)
{
    const auto& row = GetParam();
    panel.set_server_status(row.type, static_cast<online_status>(row.status));
    auto* state = beside(&panel, QString::fromLatin1(row.caption));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), QString::fromLatin1(row.text));
    EXPECT_EQ(state->styleSheet(), QString::fromLatin1(row.colour));
    // Only the reported server's row may change; the other two must still read "Checking...".
    for (const char* other : {"Login:", "Char:", "Map:"}) {
        if (std::string_view(other) == row.caption) continue;
        EXPECT_EQ(beside(&panel, QString::fromLatin1(other))->text(), QStringLiteral("Checking..."));
    }
}

// Status 2 and the out-of-range -1 both show "Unable to Check" in gold.
INSTANTIATE_TEST_SUITE_P(
    status_widget, server_status,
    ::testing::Values(
        server_case{"login_online", server_type::login_server, 0, "Login:", "Online", green},
        server_case{"char_offline", server_type::char_server, 1, "Char:", "Offline", red},
        server_case{"map_undetermined", server_type::map_server, 2, "Map:", "Unable to Check",
                    gold},
        server_case{"map_negative", server_type::map_server, -1, "Map:", "Unable to Check",
                    gold}),
    [](const auto& info) { return std::string(info.param.name); });

// One row serves two panels: status_text and status_colour are checked on the status panel, and
// patch_text, patch_colour and rescan on the patch-information panel.
struct version_case {
    const char* name;
    opt expected;
    opt current;
    bool dirty;
    const char* status_text; // status panel
    const char* status_colour;
    const char* patch_text; // patch-information panel
    const char* patch_colour;
    bool rescan;
};

// Traced from the rows: when the expected version is missing, the state is unknown in gold and
// rescan stays off. When the versions differ, or nothing is installed, it is red whatever dirty
// says. When they match but dirty is set, it is gold. Every row that has an expected version
// enables rescan.
const std::vector<version_case> version_cases{
    {"no_expected_version", std::nullopt, "1.0", false, "???", gold,
     "Unable to download patch info", gold, false},
    {"up_to_date", "1.0", "1.0", false, "Ok", green, "Ok - Up to date", green, true},
    {"different", "1.1", "1.0", false, "Outdated", red, "Out of date", red, true},
    {"different_and_dirty", "1.1", "1.0", true, "Outdated", red, "Out of date", red, true},
    {"same_but_dirty", "1.0", "1.0", true, "Outdated", gold, "Out of date", gold, true},
    {"nothing_installed", "1.0", std::nullopt, false, "Outdated", red, "Out of date", red, true},
};

// Both instantiations use this name generator, so every name in version_cases must be a valid test
// name: letters, digits and underscores only.
std::string version_case_name(const ::testing::TestParamInfo<version_case>& info)
{
    return info.param.name;
}

class client_status : public status_test, public ::testing::WithParamInterface<version_case> {};

TEST_P(client_status, shows_state_and_colour)
{
    const auto& row = GetParam();
    panel.set_client_status(client_component_type::libraries, row.expected, row.current,
                            row.dirty);
    auto* state = beside(&panel, QStringLiteral("Libraries"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), QString::fromLatin1(row.status_text));
    EXPECT_EQ(state->styleSheet(), QString::fromLatin1(row.status_colour));
    // Reporting on Libraries must leave the Launcher row untouched.
    EXPECT_EQ(beside(&panel, QStringLiteral("Launcher"))->text(), QStringLiteral("Checking..."));
}

INSTANTIATE_TEST_SUITE_P(status_widget, client_status, ::testing::ValuesIn(version_cases),
                         version_case_name);

TEST_F(status_test, unknown_ids_change_nothing)
{
    // Ids 3 and 9 lie outside the enumerations; the loop then checks that no label turned "Online"
    // or "Ok".
    panel.set_server_status(static_cast<server_type>(3), online_status::online);
    panel.set_client_status(static_cast<client_component_type>(9), "1", "1", false);
    for (auto* label : panel.findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("Online"));
        EXPECT_NE(label->text(), QStringLiteral("Ok"));
    }
}

struct notice_case {
    const char* name;
    // Raw bits, handed to server_modes in the test.
    std::uint32_t mode;
    const char* colour;
};

class notice : public status_test, public ::testing::WithParamInterface<notice_case> {};

TEST_P(notice, is_coloured_by_its_mode)
{
    const auto& row = GetParam();
    auto* news = panel.findChild<QTextEdit*>();
    // The text contains a bold tag and UTF-8 bytes for an en dash. The expected plain text has the
    // tag dropped and the dash decoded, so the news is taken as UTF-8 rich text.
    panel.set_news(server_modes(row.mode), "Maintenance at <b>10:00</b> \xe2\x80\x93 be ready");
    EXPECT_EQ(news->styleSheet(), QString::fromLatin1(row.colour));
    EXPECT_EQ(news->toPlainText(), QStringLiteral("Maintenance at 10:00 \u2013 be ready"))
        << "markup of the service is shown as such";
}

// From these rows: with no bits set the colour is green, and with bit value 1 it is red. Whenever
// bit value 2 is set it is plain, even with bit 1. Bit value 4 alone changes nothing, so 5 (4 plus
// 1) is red just like 1.
INSTANTIATE_TEST_SUITE_P(status_widget, notice,
                         ::testing::Values(notice_case{"none", 0, green},
                                           notice_case{"notice", 1, red},
                                           notice_case{"alert", 2, plain},
                                           notice_case{"alert_and_notice", 3, plain},
                                           notice_case{"other_bit", 4, plain},
                                           notice_case{"other_bit_and_notice", 5, red}),
                         [](const auto& info) { return std::string(info.param.name); });

// A notice comes from the server: its markup is shown, but nothing it names is fetched. The
// picture here is a small real file; were it read, the box would grow to its height.
struct notice_resource_case {
    const char* name;
    // {url}: the picture's file URL, {path}: its absolute path, {relative}: its path from the
    // working folder, {data}: the picture as a data URL, {fifo}: a FIFO's path
    const char* markup;
    const char* text;   // what the box shows as plain text
    bool picture_sizes_the_box;
};

class notice_resources : public status_test,
                         public ::testing::WithParamInterface<notice_resource_case> {
protected:
    // A picture 400 pixels tall; a document less than half that height shows that it was never
    // loaded.
    static constexpr int picture_height = 400;

    void SetUp() override
    {
        // SetUp runs before each test; a failed assertion here ends that test before its body
        // runs.
        ASSERT_TRUE(folder.isValid());
        picture = folder.filePath(QStringLiteral("notice.png"));
        ASSERT_TRUE(write_tall_picture(picture, picture_height));
        // Opened for reading, a FIFO waits for a writer that never comes.
        fifo = folder.filePath(QStringLiteral("notice-fifo.png"));
        // mkfifo creates the named pipe with owner read and write permission and returns 0 on
        // success.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }

    QString markup_of(const notice_resource_case& row) const
    {
        // Placeholders are replaced in this order. The data URL is read afresh each time markup_of
        // is called.
        return QString::fromLatin1(row.markup)
            .replace(QStringLiteral("{url}"), QUrl::fromLocalFile(picture).toString())
            .replace(QStringLiteral("{path}"), picture)
            .replace(QStringLiteral("{relative}"), QDir::current().relativeFilePath(picture))
            .replace(QStringLiteral("{data}"), data_url())
            .replace(QStringLiteral("{fifo}"), fifo);
    }

    // Base64 of the picture's bytes behind a PNG data prefix; if the file cannot be opened, the
    // result is empty.
    QString data_url() const
    {
        QFile file(picture);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.readAll().toBase64());
    }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed, so each test
    // gets its own picture and FIFO.
    QTemporaryDir folder;
    QString picture;
    QString fifo;
};

TEST_P(notice_resources, are_never_loaded)
{
    const auto& row = GetParam();
    const QString markup = markup_of(row);
    // Catches a placeholder whose name matched none of the replacements in markup_of.
    ASSERT_FALSE(markup.contains(QLatin1Char('{'))) << "every placeholder is filled";
    auto* news = panel.findChild<QTextEdit*>();
    ASSERT_NE(news, nullptr);
    auto* document = news->document();

    // A file that blocks its reader would hold the window's thread for ever.
    morvek::test::finish_here_within(morvek::test::must_happen_within, "setting and laying out the notice", [&] {
        // Default server modes, so no colour is involved. setTextWidth, size, resize and grab
        // force layout and painting, which are the steps at which an image would be fetched.
        panel.set_news(server_modes(), "Patch day " + markup.toStdString() + " <b>today</b>");
        document->setTextWidth(300);
        (void)document->size();
        news->resize(300, 200);
        news->viewport()->grab();
    });

    // The document stands each image in with an object replacement character. Removing it and
    // collapsing whitespace leaves only the words to compare.
    EXPECT_EQ(news->toPlainText().remove(QChar::ObjectReplacementCharacter).simplified(),
              QString::fromLatin1(row.text))
        << "the markup is still taken as rich text";
    // The FIFO row has no readable picture, and the table background and the link do not affect
    // height, so their rows skip this check.
    if (row.picture_sizes_the_box) {
        EXPECT_LT(document->size().height(), picture_height / 2) << "the picture was read";
    }
    // Asked directly, the document does not read the file either.
    for (const QString& name : {QUrl::fromLocalFile(picture).toString(), picture}) {
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) << name.toStdString();
    }
    // Neither the mouse nor the keyboard may activate a link in the box.
    EXPECT_FALSE(news->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard))
        << "links in the notice are not followed";
}

// The ":/" prefix is how Qt names a file compiled into the program's resources, so one row checks
// that those are not loaded either.
INSTANTIATE_TEST_SUITE_P(
    status_widget, notice_resources,
    ::testing::Values(
        notice_resource_case{"picture_by_file_url", R"(<img src="{url}">)", "Patch day today", true},
        notice_resource_case{"picture_by_path", R"(<img src="{path}">)", "Patch day today", true},
        notice_resource_case{"picture_by_relative_path", R"(<img src="{relative}">)", "Patch day today", true},
        notice_resource_case{"picture_from_the_resources", R"(<img src=":/WindowBackground">)", "Patch day today",
                             true},
        notice_resource_case{"picture_from_data", R"(<img src="{data}">)", "Patch day today", true},
        notice_resource_case{"picture_by_fifo_path", R"(<img src="{fifo}">)", "Patch day today", false},
        notice_resource_case{"table_background", R"(<table background="{url}"><tr><td>x</td></tr></table>)",
                             "Patch day x today", false},
        notice_resource_case{"link_to_the_file", R"(<a href="{url}">file</a>)", "Patch day file today", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A short notice can ask for work that would hold the window's thread for minutes: each of these
// took over 120 s to lay out. Set, laid out and drawn, it must take a moment.
std::string tables_nested(int depth)
{
    // Example: depth 2 gives two opening table, row and cell tags, then "deep", then two sets of
    // closing tags, so "deep" sits two tables down.
    std::string markup;
    for (int level = 0; level < depth; ++level) markup += "<table><tr><td>";
    markup += "deep";
    for (int level = 0; level < depth; ++level) markup += "</td></tr></table>";
    return markup;
}

std::string pictures_without_source(int count)
{
    std::string markup = "huge";
    // Each picture has no source but declares a size of 30000 by 30000, so only the declared size
    // could make it costly.
    for (int picture = 0; picture < count; ++picture) markup += "<img width=30000 height=30000>";
    return markup;
}

std::string one_word(std::size_t letters)
{
    // One unbroken run of the letter w in bold; with 1'000'000 letters it is far longer than any
    // line.
    return "<b>" + std::string(letters, 'w') + "</b>";
}

// Tables within tables below the frame.
int nesting(const QTextFrame* frame)
{
    // Each table is a child frame, so the root of a table inside a table gives 2 and a document
    // without tables gives 0.
    int deepest = 0;
    for (const auto* child : frame->childFrames()) deepest = std::max(deepest, 1 + nesting(child));
    return deepest;
}

// The longest run of characters without a place to break the line.
qsizetype longest_word(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // A space or a zero-width space (U+200B) ends a run. Example: "ab cd", a zero-width space,
        // then "efg" gives runs of 2, 2 and 3, so the result is 3.
        run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

struct heavy_notice_case {
    const char* name;
    // A function pointer, so the heavy markup is built only when its own test runs; the
    // captureless lambdas in the instantiation convert to it.
    std::string (*markup)();
    const char* shows; // what the box's text begins with
};

class heavy_notice : public status_test, public ::testing::WithParamInterface<heavy_notice_case> {};

TEST_P(heavy_notice, is_laid_out_at_once)
{
    const auto& row = GetParam();
    const std::string markup = row.markup();
    auto* news = panel.findChild<QTextEdit*>();
    ASSERT_NE(news, nullptr);
    // Shown and exposed, so layout and painting happen on a real window rather than only in the
    // document.
    panel.resize(400, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, morvek::test::must_happen_within_ms));

    // Bounded against a hang only; what the layout was given is judged by counts below, which no
    // load can cross.
    morvek::test::finish_here_within(morvek::test::must_happen_within, row.name, [&] {
        panel.set_news(server_modes(), markup);
        (void)news->document()->size();
        news->viewport()->grab();
        // Lets queued events run inside the time bound as well.
        QCoreApplication::processEvents();
    });
    const QString shown = news->toPlainText().trimmed();
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(row.shows))) << shown.left(40).toStdString();
    // The layout's work grows with the nesting, the text and its longest word: each stays within
    // the notice's budget.
    namespace budget = morvek::widgets::markup_budget;
    // Each count is compared with its limit in markup_budget: nesting depth, characters up to
    // twice max_characters, and the longest unbroken word.
    EXPECT_LE(nesting(news->document()->rootFrame()), budget::max_nesting);
    EXPECT_LE(news->document()->characterCount(), 2 * budget::max_characters);
    EXPECT_LE(longest_word(news->toPlainText()), budget::max_word_length);
}

INSTANTIATE_TEST_SUITE_P(
    status_widget, heavy_notice,
    ::testing::Values(heavy_notice_case{"tables_nested_25_deep", [] { return tables_nested(25); }, "deep"},
                      heavy_notice_case{"thousand_huge_pictures_without_source",
                                        [] { return pictures_without_source(1000); }, "huge"},
                      heavy_notice_case{"word_of_a_million_letters", [] { return one_word(1'000'000); }, "wwww"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a service's author writes keeps its look: tables, formats, colours and links.
TEST_F(status_test, ordinary_markup_keeps_its_tables_formats_and_links)
{
    // A long address used both as the link target and as its visible text, so the anchor must
    // survive even where a long word could be cut.
    const std::string url = "https://example.test/news/2025/patch-day-of-the-autumn-season?lang=en";
    panel.set_news(server_modes(),
                   "<p><b>Patch day</b> at <font color=\"#00ff00\">10:00</font></p>"
                   "<table border=1><tr><td>Servers</td><td><table><tr><td>Login</td><td>Map</td></tr></table>"
                   "</td></tr></table><p><a href=\"" + url + "\">" + url + "</a></p>");
    auto* news = panel.findChild<QTextEdit*>();
    ASSERT_NE(news, nullptr);
    auto* document = news->document();

    // Paragraphs are not frames, so the root's only child frame must be the outer table.
    const auto tables = document->rootFrame()->childFrames();
    ASSERT_EQ(tables.size(), 1);
    ASSERT_NE(qobject_cast<QTextTable*>(tables.first()), nullptr);
    ASSERT_EQ(tables.first()->childFrames().size(), 1) << "the table in a cell stays a table";
    EXPECT_EQ(qobject_cast<QTextTable*>(tables.first()->childFrames().first())->columns(), 2);

    // find returns a null cursor when the text is absent; a default format then fails the checks
    // below instead of dereferencing nothing.
    const auto format_of = [document](const QString& text) {
        QTextCursor cursor = document->find(text);
        return cursor.isNull() ? QTextCharFormat() : cursor.charFormat();
    };
    EXPECT_EQ(format_of(QStringLiteral("Patch day")).fontWeight(), QFont::Bold);
    EXPECT_EQ(format_of(QStringLiteral("10:00")).foreground().color(), QColor(0, 255, 0));
    const auto link = format_of(QString::fromStdString(url));
    EXPECT_TRUE(link.isAnchor()) << "a link as long as a web address stays whole";
    EXPECT_EQ(link.anchorHref(), QString::fromStdString(url));
}

// ---- patch-information panel --------------------------------------------------------------

class patch_info_test : public ::testing::Test {
protected:
    morvek::test::temp_context temp;
    // with_components gives the panel its component records, so a row exists for each component.
    morvek::gui::patch_info_widget panel{with_components(temp)};
};

TEST_F(patch_info_test, one_row_per_component_and_no_rescan_at_first)
{
    for (const char* name : {"Game data", "Libraries", "Launcher"}) {
        ASSERT_NE(beside(&panel, QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(beside(&panel, QString::fromLatin1(name))->text(), QStringLiteral("Checking..."));
        // Offset 2 is the version column, which shows "N/A" while no installed version is known.
        EXPECT_EQ(beside(&panel, QString::fromLatin1(name), 2)->text(), QStringLiteral("N/A"));
    }
    // Rescan starts disabled until a component with an expected version is reported.
    EXPECT_FALSE(button(&panel, QStringLiteral("Force game data rescan"))->isEnabled());
}

class version_state : public patch_info_test,
                      public ::testing::WithParamInterface<version_case> {};

TEST_P(version_state, shows_state_colour_version_and_rescan)
{
    const auto& row = GetParam();
    panel.set_version_state(client_component_type::game_data, row.expected, row.current,
                            row.dirty);
    auto* state = beside(&panel, QStringLiteral("Game data"));
    EXPECT_EQ(state->text(), QString::fromLatin1(row.patch_text));
    EXPECT_EQ(state->styleSheet(), QString::fromLatin1(row.patch_colour));
    // The version column shows the installed version as given, or "N/A" when there is none.
    EXPECT_EQ(beside(&panel, QStringLiteral("Game data"), 2)->text(),
              row.current ? QString::fromStdString(*row.current) : QStringLiteral("N/A"));
    EXPECT_EQ(button(&panel, QStringLiteral("Force game data rescan"))->isEnabled(), row.rescan);
}

INSTANTIATE_TEST_SUITE_P(patch_info_widget, version_state, ::testing::ValuesIn(version_cases),
                         version_case_name);

TEST_F(patch_info_test, rescan_follows_the_last_component_reported)
{
    auto* rescan = button(&panel, QStringLiteral("Force game data rescan"));
    // Traced: launcher with no versions turns it off, game data 7/7 turns it on, and libraries
    // with no expected version turns it off again.
    panel.set_version_state(client_component_type::launcher, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(rescan->isEnabled());
    panel.set_version_state(client_component_type::game_data, "7", "7", false);
    EXPECT_TRUE(rescan->isEnabled());
    panel.set_version_state(client_component_type::libraries, std::nullopt, "3", false);
    EXPECT_FALSE(rescan->isEnabled());
    panel.set_version_state(static_cast<client_component_type>(5), "1", "1", false);
    EXPECT_FALSE(rescan->isEnabled()) << "an unknown component changes nothing";
}

// The installed version is the server's text: shown as it was sent, never as markup that could
// name a file to read.
TEST_F(patch_info_test, version_is_shown_as_plain_text)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("version.png"));
    ASSERT_TRUE(write_tall_picture(picture, 400));
    const std::string version = "<b>r2</b><img src=\"" + picture.toStdString() + "\">";

    // The expected version "r2" differs from the installed text, so the row is out of date and
    // only the version column is under test here.
    panel.set_version_state(client_component_type::game_data, "r2", version, false);
    auto* label = beside(&panel, QStringLiteral("Game data"), 2);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromStdString(version));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The picture is 400 pixels tall, so a size hint under 200 shows that the markup was never
    // rendered.
    EXPECT_LT(label->sizeHint().height(), 200) << "the picture was read";
}

TEST(patch_info_widget, without_component_records_only_the_buttons_remain)
{
    morvek::test::temp_context temp;
    morvek::gui::patch_info_widget panel(temp.context());
    // Without component records there are three buttons and no labels, and reporting on game data
    // cannot enable rescan.
    EXPECT_EQ(panel.findChildren<QPushButton*>().size(), 3);
    EXPECT_TRUE(panel.findChildren<QLabel*>().isEmpty());
    panel.set_version_state(client_component_type::game_data, "1", "1", false);
    EXPECT_FALSE(button(&panel, QStringLiteral("Force game data rescan"))->isEnabled());
}

// ---- buttons ------------------------------------------------------------------------------

template <typename Panel>
struct button_signal {
    const char* text;
    // A pointer to a signal that takes no arguments, as connect expects it.
    void (Panel::*signal)();
};

// Clicks every button in turn and checks that it raises its own signal and no other.
template <typename Panel>
void expect_each_button_raises_its_signal(Panel& panel,
                                          const std::vector<button_signal<Panel>>& table)
{
    std::vector<std::string> raised;
    for (const auto& entry : table) {
        // Every connection appends its own entry's text, so a click that raises several signals
        // leaves several names behind.
        QObject::connect(&panel, entry.signal, [&raised, &entry] { raised.push_back(entry.text); });
    }
    // The button count must equal the table's size, so a button missing from the table fails the
    // test.
    ASSERT_EQ(panel.template findChildren<QPushButton*>().size(),
              static_cast<qsizetype>(table.size()));
    for (const auto& entry : table) {
        raised.clear();
        auto* b = button(&panel, QString::fromLatin1(entry.text));
        ASSERT_NE(b, nullptr);
        // Enabled first, because some buttons, such as rescan, start disabled and would ignore the
        // click.
        b->setEnabled(true);
        QTest::mouseClick(b, Qt::LeftButton);
        // Exactly one signal, this entry's own, must follow the click.
        EXPECT_EQ(raised, std::vector<std::string>{entry.text});
    }
}

TEST(options_widget, each_button_raises_its_own_signal)
{
    morvek::test::temp_context temp;
    morvek::gui::options_widget panel(temp.context());
    // Shown before the buttons are clicked.
    panel.show();
    using p = morvek::gui::options_widget;
    expect_each_button_raises_its_signal<p>(panel, {{"Tech Support", &p::do_show_help},
                                                    {"Server Info", &p::do_show_server_info},
                                                    {"FAQ", &p::do_show_faq},
                                                    {"Rules", &p::do_show_tos},
                                                    {"Replay Theater", &p::do_run_replay}});
}

TEST(patch_info_widget, each_button_raises_its_own_signal)
{
    morvek::test::temp_context temp;
    morvek::gui::patch_info_widget panel(with_components(temp));
    panel.show();
    using p = morvek::gui::patch_info_widget;
    expect_each_button_raises_its_signal<p>(
        panel, {{"Generate a Report File", &p::do_report},
                {"Force game data rescan", &p::do_rescan_client},
                {"Open launcher logs folder", &p::request_open_logs_folder}});
}

TEST(settings_mini_widget, each_button_raises_its_own_signal)
{
    morvek::gui::settings_mini_widget panel;
    panel.show();
    using p = morvek::gui::settings_mini_widget;
    expect_each_button_raises_its_signal<p>(
        panel,
        {{"Graphics / Sound / Game Settings", &p::request_show_main_settings},
         {"Companion AI configuration", &p::request_open_companion_config},
         {"Game folder", &p::request_open_vq_folder},
         {"Custom skins folder (Skin)", &p::request_open_skin_folder},
         {"Guild emblems folder (emblem)", &p::request_open_emblem_folder},
         {"Companion custom AI folder (AI/USER_AI)", &p::request_open_userai_folder},
         {"Saved screnshots folder (ScreenShot)", &p::request_open_screenshot_folder},
         {"Saved replays folder (Replay)", &p::request_open_replay_folder},
         {"Saved chat logs folder (Chat)", &p::request_open_chat_folder},
         {"Saved private chat logs folder (Whisper)", &p::request_open_whisper_folder}});
}

// ---- update progress page -----------------------------------------------------------------

TEST(update_progress_widget, starts_busy_then_shows_steps_percent_and_sizes)
{
    morvek::gui::update_progress_widget page;
    const auto bars = page.findChildren<QProgressBar*>();
    // Both bars start with a maximum of 0, which makes each one a busy indicator.
    ASSERT_EQ(bars.size(), 2);
    for (auto* bar : bars) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 0) << "a busy indicator until the first report";
    }
    int dashes = 0;
    // The comparison adds 1 for each label that shows a single dash.
    for (auto* label : page.findChildren<QLabel*>()) dashes += label->text() == QStringLiteral("-");
    EXPECT_EQ(dashes, 2);

    // Traced from the checks below: 50 is the percent, and 2 of 7 is the step. 1'234'567 of
    // 2'000'000 bytes reads 1.23 MB of 2.00 MB on the network. 999 of 0 bytes reads 0.99 kB of
    // 0.00 kB on the disk, so 0.999 is cut to 0.99 rather than rounded to 1.00.
    page.set_progress(50, 2, 7, 999, 0, 1'234'567, 2'000'000);

    EXPECT_EQ(bars[0]->maximum(), 7);
    EXPECT_EQ(bars[0]->value(), 2);
    EXPECT_EQ(bars[1]->maximum(), 100);
    EXPECT_EQ(bars[1]->value(), 50);
    EXPECT_NE(label_with(&page, QStringLiteral("Step 2 / 7")), nullptr);
    // The decimal point is the system's; the integer parts here need no grouping.
    const char point =
        std::use_facet<std::numpunct<char>>(morvek::utils::system_number_locale()).decimal_point();
    // {0} stands for the system's decimal point at every place it appears.
    const auto expected = morvek::utils::format(
        "Network: 1{0}23 MB / 2{0}00 MB - Disk: 0{0}99 kB / 0{0}00 kB", point);
    std::string shown;
    // The last label starting with "Network:" wins; if there is none, shown stays empty and the
    // comparison fails.
    for (auto* label : page.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Network:"))) shown = label->text().toStdString();
    }
    EXPECT_EQ(shown, expected);
}

} // namespace
