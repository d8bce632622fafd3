// The layers stand as their CMake files declare them: a layer includes only its own headers and
// those of what it links (source/<layer>/CMakeLists.txt, morvek_add_layer ... DEPENDS), however an
// include is spelt: "core/src/x.h", <core/src/x.h>, "../x.h" or a Qt module's header. Inside the
// core, each concern includes only the ones below it, so that the settings can be built and tested
// without the patcher, and the patcher without the updater.

#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the bottom up: a concern may include those before it.
constexpr std::array<std::string_view, 9> concerns_from_the_bottom{
    "text", "crypto", "account", "system", "patch_info", "net", "config", "patch", "update"};

// Position in the bottom-up list, or -1 for a name not in it: "text" is 0, "net" 5, "update" 8. A
// file directly in core/src has the concern "src", which is -1, so any listed concern it includes
// counts as above it.
std::ptrdiff_t level_of(std::string_view concern)
{
    const auto found = std::find(concerns_from_the_bottom.begin(), concerns_from_the_bottom.end(), concern);
    return found == concerns_from_the_bottom.end() ? -1 : found - concerns_from_the_bottom.begin();
}

// What each layer may use: our layers by name ("core"), Qt modules ("Qt6::Widgets") and libraries
// by their CMake target, all that it links directly or through another layer.
using layer_graph = std::map<std::string, std::set<std::string>>;

// The whole file as text. A path with no file behind it yields an empty string, so a folder
// without CMakeLists.txt declares nothing.
std::string read_text(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

layer_graph declared_layers(const fs::path& source)
{
    // Captures the layer name in lowercase letters and everything up to the first ')' as its
    // DEPENDS list, split below at whitespace.
    static const std::regex declaration(R"(morvek_add_layer\(\s*([a-z]+)\s+DEPENDS([^)]*)\))");
    static const std::regex word(R"([^\s]+)");
    layer_graph direct;
    for (const auto& entry : fs::directory_iterator(source)) {
        const auto text = read_text(entry.path() / "CMakeLists.txt");
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            auto& uses = direct[(*it)[1].str()];
            const auto list = (*it)[2].str();
            for (std::sregex_iterator w(list.begin(), list.end(), word); w != end; ++w) {
                const auto target = w->str();
                // Our own targets lose their "morvek_" prefix, so "morvek_core" is recorded as the
                // layer "core"; other targets keep their CMake names.
                uses.insert(target.starts_with("morvek_") ? target.substr(7) : target);
            }
        }
    }
    // Qt's modules bring the ones they stand on.
    const layer_graph qt_modules{{"Qt6::Widgets", {"Qt6::Gui", "Qt6::Core"}},
                                 {"Qt6::Gui", {"Qt6::Core"}},
                                 {"Qt6::Network", {"Qt6::Core"}},
                                 {"Qt6::StateMachine", {"Qt6::Core"}}};
    // Each layer's closure: everything reachable from its direct uses, through other layers'
    // declarations and Qt's module table. For example, a layer depending on Qt6::Widgets also
    // reaches Qt6::Gui and Qt6::Core.
    layer_graph closed;
    for (const auto& [layer, uses] : direct) {
        std::set<std::string> reached;
        std::vector<std::string> open(uses.begin(), uses.end());
        while (!open.empty()) {
            const auto next = open.back();
            open.pop_back();
            // A name already reached is not expanded again, which ends the walk on shared or
            // circular dependencies.
            if (!reached.insert(next).second) continue;
            for (const auto* graph : std::array<const layer_graph*, 2>{&direct, &qt_modules}) {
                if (const auto found = graph->find(next); found != graph->end()) {
                    open.insert(open.end(), found->second.begin(), found->second.end());
                }
            }
        }
        closed[layer] = std::move(reached);
    }
    return closed;
}

// The CMake target of a library header, by its folder; the rest is the standard library's or the
// system's.
std::optional<std::string> library_of(std::string_view header)
{
    // Keyed by the first folder of the header's path, so "openssl/evp.h" maps to OpenSSL::Crypto
    // and "curl/curl.h" to PkgConfig::CURL.
    static const std::map<std::string_view, std::string_view> folders{
        {"openssl", "OpenSSL::Crypto"}, {"fmt", "fmt::fmt"},         {"curl", "PkgConfig::CURL"},
        {"re2", "PkgConfig::RE2"},      {"crypto++", "PkgConfig::CRYPTOPP"}, {"cryptopp", "PkgConfig::CRYPTOPP"},
        {"nlohmann", "nlohmann_json::nlohmann_json"}};
    const auto slash = header.find('/');
    // A header without a folder, such as <string>, is never taken for a library.
    if (slash == std::string_view::npos) return std::nullopt;
    const auto found = folders.find(header.substr(0, slash));
    if (found == folders.end()) return std::nullopt;
    return std::string(found->second);
}

// The Qt modules that have a header of that name ("QWidget", "QtCore/QString"), as CMake targets.
std::set<std::string> qt_modules_of(std::string_view header)
{
    // Qt's installed header folder, looked up once per run.
    static const fs::path headers = QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString();
    std::set<std::string> modules;
    if (!header.starts_with('Q')) return modules;
    if (const auto slash = header.find('/'); slash != std::string_view::npos) {
        // A spelled-out module, as in "QtWidgets/QLabel", gives Qt6::Widgets directly; a Q-header
        // with a folder that does not start with "Qt" gives no module.
        if (header.starts_with("Qt")) modules.insert("Qt6::" + std::string(header.substr(2, slash - 2)));
        return modules;
    }
    // A bare name such as "QWidget" is searched for in every Qt* folder of the installed headers,
    // so it can map to more than one module.
    for (const auto& entry : fs::directory_iterator(headers)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("Qt") && fs::exists(entry.path() / header)) modules.insert("Qt6::" + name.substr(2));
    }
    return modules;
}

// One include directive: quoted is true for "..." and false for <...>.
struct include_line {
    bool quoted;
    std::string header;
};

std::vector<include_line> includes_of(const fs::path& file)
{
    // Only lines that begin with '#' (after optional whitespace) count, so a commented-out include
    // is not read; group 1 is the opening delimiter and group 2 the name.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<include_line> found;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, include)) found.push_back({match[1].str() == "\"", match[2].str()});
    }
    return found;
}

// Files AUTOMOC writes into the build; they are the including file's own.
bool is_generated(std::string_view header)
{
    // Only quoted includes are checked against these names; an angle-bracket include is never
    // skipped as generated.
    return header.ends_with(".moc") || header.starts_with("moc_") || header.starts_with("ui_");
}

// The file an include names in the tree: beside the including file for a quoted one, then from
// source/ as every layer's include folder; a path that leaves source/ counts as found outside.
std::optional<fs::path> resolve(const fs::path& source, const fs::path& file, const include_line& line)
{
    // A quoted include tries the folder of the including file first; both kinds then try source/.
    // weakly_canonical folds "..", so platform/src/linux/a.cpp with
    // "../../../core/src/net/http_client.h" resolves to source/core/src/net/http_client.h.
    std::vector<fs::path> candidates;
    if (line.quoted) candidates.push_back(file.parent_path() / line.header);
    candidates.push_back(source / line.header);
    for (const auto& candidate : candidates) {
        if (fs::exists(candidate)) return fs::weakly_canonical(candidate);
    }
    return std::nullopt;
}

// Every include that breaks the layers, as "core/src/net/a.cpp -> what it names (why)".
std::vector<std::string> layer_violations(const fs::path& root)
{
    // Made canonical so it compares equal to the canonical targets from resolve.
    const auto source = fs::weakly_canonical(root / "source");
    const auto layers = declared_layers(source);
    std::vector<std::string> broken;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file()) continue;
        const auto extension = entry.path().extension();
        if (extension != ".h" && extension != ".cpp") continue;
        const auto relative = entry.path().lexically_relative(source);
        // The layer is the first folder below source/, and the concern is the folder that holds
        // the file: core/src/net/a.cpp is in layer core, concern net.
        const auto layer = relative.begin()->string();
        // A layer with no declaration may use nothing but itself.
        const auto& uses = layers.contains(layer) ? layers.at(layer) : std::set<std::string>{};
        const auto concern = relative.parent_path().filename().string();
        const auto say = [&](const include_line& line, std::string_view why) {
            broken.push_back(relative.generic_string() + " -> " + line.header + " (" + std::string(why) + ")");
        };
        for (const auto& line : includes_of(entry.path())) {
            // Generated headers live in the build tree, so they are neither resolved nor flagged.
            if (line.quoted && is_generated(line.header)) continue;
            if (const auto target = resolve(source, entry.path(), line)) {
                const auto within = target->lexically_relative(source);
                // An empty path, or one that starts with "..", lies outside source/; the example
                // row resolves source/app/src/../../../tests/support/x.h to tests/support/x.h
                // beside source/.
                if (within.empty() || *within.begin() == "..") {
                    say(line, "outside the source tree");
                    continue;
                }
                const auto other = within.begin()->string();
                // Any include within the same layer is allowed; any other must be in that layer's
                // closure.
                if (other != layer && !uses.contains(other)) {
                    say(line, layer + " does not depend on " + other);
                } else if (layer == "core" && other == "core" &&
                           level_of(within.parent_path().filename().string()) > level_of(concern)) {
                    say(line, "a concern above " + concern);
                }
                // A header found in the tree is never checked against libraries or Qt.
                continue;
            }
            // A quoted name without a folder that resolves nowhere is flagged; a quoted name with
            // a folder goes on to the library and Qt checks.
            if (line.quoted && line.header.find('/') == std::string::npos) {
                say(line, "not in the source tree");
                continue;
            }
            if (const auto library = library_of(line.header); library && !uses.contains(*library)) {
                say(line, layer + " does not link " + *library);
                continue;
            }
            const auto modules = qt_modules_of(line.header);
            // A header present in several Qt modules passes if the layer links any of them; the
            // message names the first in set order.
            if (!modules.empty() && std::none_of(modules.begin(), modules.end(),
                                                 [&](const std::string& module) { return uses.contains(module); })) {
                say(line, layer + " does not link " + *modules.begin());
            }
        }
    }
    // Sorted, so the result does not depend on directory iteration order.
    std::sort(broken.begin(), broken.end());
    return broken;
}

TEST(core_layers, every_concern_is_placed_in_the_order)
{
    // Every folder under core/src must appear in the bottom-up list, or level_of would give it -1.
    for (const auto& entry : fs::directory_iterator(fs::path(MORVEK_SOURCE_DIR) / "source/core/src")) {
        if (entry.is_directory()) {
            EXPECT_GE(level_of(entry.path().filename().string()), 0) << entry.path();
        }
    }
}

TEST(layers, every_layer_is_declared_with_what_it_depends_on)
{
    const auto layers = declared_layers(fs::path(MORVEK_SOURCE_DIR) / "source");
    std::set<std::string> names;
    for (const auto& [layer, uses] : layers) names.insert(layer);
    // Exactly these six layers must be declared, no more and no fewer.
    EXPECT_EQ(names, (std::set<std::string>{"app", "core", "gui", "platform", "utils", "widgets"}));
}

TEST(layers, no_include_reaches_past_what_its_layer_depends_on)
{
    // Comparing with an empty list prints every violation on failure.
    EXPECT_EQ(layer_violations(MORVEK_SOURCE_DIR), std::vector<std::string>{});
}

// --- the check itself, on a copy of the layers' declarations with one include planted ------------

struct planted_row {
    // file and named are relative to source/; named may leave it with "..".
    const char* name;
    const char* file;     // below source/
    const char* include;  // the whole line
    const char* named;    // a file the include may name, made empty; "" for none
    const char* expected; // the one violation, "" for none
};

// Makes gtest print a row by its name in failure messages.
void PrintTo(const planted_row& row, std::ostream* out)
{
    *out << row.name;
}

class planted_include : public ::testing::TestWithParam<planted_row> {
protected:
    // Only each layer's CMakeLists.txt is copied, so the closures match the real tree's while the
    // only sources present are the planted ones.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const fs::path real = fs::path(MORVEK_SOURCE_DIR) / "source";
        for (const auto& entry : fs::directory_iterator(real)) {
            if (!entry.is_directory()) continue;
            fs::create_directories(root() / "source" / entry.path().filename());
            fs::copy_file(entry.path() / "CMakeLists.txt", root() / "source" / entry.path().filename() / "CMakeLists.txt");
        }
    }

    // The temporary tree, which stands in for the project root.
    fs::path root() const { return dir_.path().toStdString(); }

    // Creates any missing folders before writing the file.
    void write(const std::string& relative, const std::string& text) const
    {
        const auto file = root() / "source" / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

private:
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_P(planted_include, is_found_whatever_its_spelling)
{
    const auto& row = GetParam();
    // The named file must exist for resolve to find it; without one, the include falls to the
    // library, Qt and not-in-tree checks.
    if (*row.named != '\0') write(row.named, "#pragma once\n");
    // Every planted file also includes <string>, which has no folder and does not start with Q, so
    // it must add no violation.
    write(row.file, std::string("#include <string>\n") + row.include + "\n");
    const auto expected = *row.expected == '\0' ? std::vector<std::string>{} : std::vector<std::string>{row.expected};
    EXPECT_EQ(layer_violations(root()), expected);
}

// Each row expects at most one violation, in the message format layer_violations builds, with the
// include spelled as written.
INSTANTIATE_TEST_SUITE_P(
    rows, planted_include,
    ::testing::Values(
        planted_row{"gui_including_core", "gui/src/a.cpp", R"(#include "core/src/config/context.h")",
                    "core/src/config/context.h", ""},
        planted_row{"relative_include_of_the_same_concern", "core/src/net/a.cpp", R"(#include "b.h")", "core/src/net/b.h", ""},
        planted_row{"generated_moc", "widgets/src/a.cpp", R"(#include "a.moc")", "", ""},
        planted_row{"qt_widgets_in_widgets", "widgets/src/a.cpp", "#include <QWidget>", "", ""},
        planted_row{"utils_including_core", "utils/src/a.cpp", R"(#include "core/src/patch/patcher.h")",
                    "core/src/patch/patcher.h", "utils/src/a.cpp -> core/src/patch/patcher.h (utils does not depend on core)"},
        planted_row{"platform_including_core_relatively", "platform/src/linux/a.cpp",
                    R"(#include "../../../core/src/net/http_client.h")", "core/src/net/http_client.h",
                    "platform/src/linux/a.cpp -> ../../../core/src/net/http_client.h (platform does not depend on core)"},
        planted_row{"widgets_including_gui_in_angle_brackets", "widgets/src/a.h", "#include <gui/src/main_window.h>",
                    "gui/src/main_window.h", "widgets/src/a.h -> gui/src/main_window.h (widgets does not depend on gui)"},
        planted_row{"widgets_including_core", "widgets/src/a.cpp", R"(#include "core/src/config/context.h")",
                    "core/src/config/context.h", "widgets/src/a.cpp -> core/src/config/context.h (widgets does not depend on core)"},
        planted_row{"core_concern_including_one_above_relatively", "core/src/net/a.cpp", R"(#include "../update/updater.h")",
                    "core/src/update/updater.h", "core/src/net/a.cpp -> ../update/updater.h (a concern above net)"},
        planted_row{"core_including_a_qt_widgets_header", "core/src/config/a.cpp", "#include <QWidget>", "",
                    "core/src/config/a.cpp -> QWidget (core does not link Qt6::Widgets)"},
        planted_row{"core_including_qt_widgets_by_module", "core/src/config/a.cpp", "#include <QtWidgets/QLabel>", "",
                    "core/src/config/a.cpp -> QtWidgets/QLabel (core does not link Qt6::Widgets)"},
        planted_row{"widgets_including_a_library_of_the_core", "widgets/src/a.cpp", "#include <curl/curl.h>", "",
                    "widgets/src/a.cpp -> curl/curl.h (widgets does not link PkgConfig::CURL)"},
        planted_row{"an_include_out_of_the_source_tree", "app/src/a.cpp", R"(#include "../../../tests/support/x.h")",
                    "../tests/support/x.h", "app/src/a.cpp -> ../../../tests/support/x.h (outside the source tree)"},
        planted_row{"a_quoted_header_nowhere", "gui/src/a.cpp", R"(#include "missing.h")", "",
                    "gui/src/a.cpp -> missing.h (not in the source tree)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
