#include "app/src/controller/service_links.h"

#include "core/src/config/configuration.h"
#include "core/src/config/service_hosts.h"
#include "utils/src/format.h"
#include "utils/src/log/log.h"
#include "utils/src/path_inside.h"
#include "utils/src/text.h"

#include <QChar>
#include <QString>

namespace morvek::app::links {
namespace {

namespace fs = std::filesystem;

// Both control-panel pages take the id at its natural width.
QUrl control_panel_page(const char* path_and_query, int id)
{
    const auto text = utils::to_qstring(
        utils::format("https://{}{}", core::service_hosts::control_panel_host(), path_and_query));
    return QUrl(text.arg(id, 0, 10, QChar(' ')), QUrl::TolerantMode);
}

// The root of every companion AI folder, the default one and the user's own.
fs::path ai_root(const core::configuration& configuration)
{
    return configuration.game_directory() / "AI";
}

} // namespace

QUrl web_page(const std::string& web_host, std::string_view page)
{
    if (web_host.empty()) return {};
    QUrl url(utils::to_qstring(utils::format("https://{}/launcher/link/{}", web_host, page)),
             QUrl::TolerantMode);
    // A host text that smuggles in a path, a query or credentials would point the browser
    // somewhere the profile never meant.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.path() != utils::to_qstring(utils::format("/launcher/link/{}", page))
        || url.hasQuery() || url.hasFragment()) {
        return {};
    }
    return url;
}

QUrl account_control_panel(int id)
{
    return control_panel_page("/account/view/?id=%1", id);
}

QUrl character_control_panel(int id)
{
    return control_panel_page("/character/view/?id=%1", id);
}

QUrl folder(const fs::path& path)
{
    return QUrl::fromLocalFile(utils::to_qstring(utils::path_to_string(path)));
}

fs::path game_folder(const core::configuration& configuration, const std::string& sub_folder)
{
    return configuration.game_directory() / utils::path_from_string(sub_folder);
}

bool lies_inside(const fs::path& file, const fs::path& folder)
{
    std::error_code ec;
    const auto real_file = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real_file, ec) || ec) return false;
    return utils::resolves_inside(real_file, folder);
}

std::optional<fs::path> companion_config_program(const core::configuration& configuration)
{
    auto program = configuration.find_companion_config_program();
    if (!program) return std::nullopt;
    // The AI folders themselves may be links, as long as they stay within the game folder.
    const auto root = ai_root(configuration);
    if (!utils::resolves_inside(root, configuration.game_directory()) || !lies_inside(*program, root)) {
        MORVEK_LOG_WARNING("Not starting {}: it leads outside the AI folders",
                           utils::path_to_string(*program));
        return std::nullopt;
    }
    return program;
}

} // namespace morvek::app::links
