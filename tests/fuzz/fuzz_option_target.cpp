// The game client's option file: read, written and read again.

#include "fuzz/fuzz_target.h"

#include "core/src/config/option_data.h"
#include "core/src/config/option_file.h"
#include "utils/src/format.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace morvek::fuzz {
namespace {

namespace fs = std::filesystem;

class option_folder {
public:
    verdict read(const std::string& input) const
    {
        const auto path = root() / "OptionInfo.lua";
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
        // The value reader also on the whole input, whatever the line reader let through.
        (void)core::parse_option_value(input);
        (void)core::parse_cmd_value(input);

        const auto data = core::load_option_file(path);
        expect(data.has_value(), "an existing option file is read");
        if (data->option_values().empty() && data->cmd_values().empty()) return verdict::refused;

        const auto written = root() / "written" / "OptionInfo.lua";
        expect(core::save_option_file(*data, written).has_value(), "the option file is written");
        const auto again = core::load_option_file(written);
        expect(again.has_value(), "a written option file is read");
        // Values compare as written: a double keeps the six decimals it is written with, and the
        // written text of anything else tells its value apart from every other.
        for (const auto& [key, value] : data->option_values()) {
            const auto text = core::format_option_value(value);
            if (!fits(utils::format("OptionInfoList[\"{}\"] = {}", key, text))) continue;
            const auto found = again->option_values().find(key);
            expect(found != again->option_values().end(), "every option written is read again");
            expect(core::format_option_value(found->second) == text, "every option's value survives a write and a read");
        }
        for (const auto& [key, value] : data->cmd_values()) {
            const auto text = core::format_cmd_value(value);
            if (!fits(utils::format("CmdOnOffList[\"{}\"] = {}", key, text))) continue;
            const auto found = again->cmd_values().find(key);
            expect(found != again->cmd_values().end(), "every command written is read again");
            expect(core::format_cmd_value(found->second) == text, "every command's value survives a write and a read");
        }
        return verdict::accepted;
    }

private:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }

    // Lines beyond the limit are dropped when read; escaping can make a line that was read longer.
    static bool fits(const std::string& line) { return line.size() <= core::max_option_line_length; }

    QTemporaryDir dir_;
};

std::vector<std::string> option_dictionary()
{
    return {"OptionInfoList", "CmdOnOffList", "[", "]", "[\"", "\"]", " = ", "=", "\"", "'", "\\", "\\\"", "\\'",
            "\\\\", "\\n", "\\a", "\\b", "\\]", "\\\\n", "\\\\a", "--", "\r\n", "\n", "\r", "\t", "\v", "nil", "true", "false",
            "-", "0", "-1", "2.5", "1e309", "4294967296", "2147483648", "9999999999999999999999", ".", "e+",
            "\xc3\xa9", "\xff", std::string(1, '\0')};
}

} // namespace

fuzz_target option_file_target()
{
    return {"option_file", "option_file", option_dictionary(), fixture_runner<option_folder>()};
}

} // namespace morvek::fuzz
