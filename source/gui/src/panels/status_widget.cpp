/*
 * Builds the "Status" panel from three parts: a read-only notice area backed by a resourceless
 * document, an optional row of login, char and map server labels, and a row of client component
 * labels. Every label starts as "Checking...". Labels are created once for each entry in the
 * patch-info name tables and kept in maps by id. The set_ methods look a label up there and
 * restyle it through state_label, ignoring ids that have no label. set_news colours the notice
 * area by server mode and loads the message within the markup budget.
 */
#include "gui/src/panels/status_widget.h"

#include "gui/src/panels/state_label.h"
#include "utils/src/text.h"
#include "widgets/src/link_color_style.h"
#include "widgets/src/markup_budget.h"
#include "widgets/src/resourceless_document.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace morvek::gui {
namespace {

using core::patch_info::client_component_type;
using core::patch_info::online_status;
using core::patch_info::server_mode;
using core::patch_info::server_type;

// Creates a grid with no margins on the row and puts the title in column 0; callers fill the
// columns from 1 on.
QGridLayout* status_row(QWidget* row, const QString& title)
{
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(title), 0, 0, Qt::AlignLeft);
    return grid;
}

// No mode flags gives good. The alert flag is tested before notice, so alert gives plain even when
// notice is also set. Notice alone gives bad, and any other flag gives plain.
int notice_colour(core::patch_info::server_modes mode)
{
    if (mode.empty()) return state_label::good;
    if (mode.test(server_mode::alert)) return state_label::plain;
    if (mode.test(server_mode::notice)) return state_label::bad;
    return state_label::plain;
}

} // namespace

status_widget::status_widget(std::shared_ptr<core::context> context, QWidget* parent)
    : widgets::widget(QStringLiteral("Status"), {}, {}, parent)
    , context_(std::move(context))
{
    // The notice is the server's text: its markup is shown, but nothing it names is loaded.
    news_ = new QTextEdit(this);
    notice_ = new widgets::resourceless_document(news_);
    news_->setDocument(notice_);
    // Placeholder text until the first set_news call replaces it.
    news_->setText(QStringLiteral("Loading news..."));
    news_->setReadOnly(true);
    news_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    news_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);

    // One label for each server type in the name table, whether or not the layout below gives it a
    // place.
    for (const auto& [type, name] : core::patch_info::server_type_names) {
        server_labels_[type] = new QLabel(QStringLiteral("Checking..."), this);
    }
    for (const auto& [type, name] : core::patch_info::component_type_names) {
        client_labels_[type] = new QLabel(QStringLiteral("Checking..."), this);
    }

    auto* layout = inner_layout();
    const std::array<std::pair<server_type, const char*>, 3> servers{{
        {server_type::login_server, "Login:"},
        {server_type::char_server, "Char:"},
        {server_type::map_server, "Map:"},
    }};
    // The server row is built only when the name table has all three of login, char and map;
    // otherwise no server row is added.
    const bool all_servers = std::ranges::all_of(
        servers, [this](const auto& entry) { return server_labels_.contains(entry.first); });
    if (all_servers) {
        auto* row = new QWidget();
        auto* grid = status_row(row, QStringLiteral("Server Status"));
        // Captions and labels alternate, so login takes columns 1 and 2, char takes 3 and 4, and
        // map takes 5 and 6.
        int column = 1;
        for (const auto& [type, caption] : servers) {
            grid->addWidget(new QLabel(QString::fromLatin1(caption)), 0, column++, Qt::AlignRight);
            grid->addWidget(server_labels_.at(type), 0, column++, Qt::AlignLeft);
        }
        layout->addWidget(row);
    }

    auto* client_row = new QWidget();
    auto* client_grid = status_row(client_row, QStringLiteral("Client Status"));
    int column = 1;
    // The client row alternates the same way: the n-th component in table order, counting from 0,
    // takes columns 2n+1 and 2n+2.
    for (const auto& [type, name] : core::patch_info::component_type_names) {
        const auto label = client_labels_.find(type);
        if (label == client_labels_.end()) continue;
        client_grid->addWidget(new QLabel(utils::to_qstring(name)), 0, column++, Qt::AlignRight);
        client_grid->addWidget(label->second, 0, column++, Qt::AlignLeft);
    }
    layout->addWidget(client_row);
    layout->addWidget(news_);
}

void status_widget::set_client_status(client_component_type id,
                                      const std::optional<std::string>& expected,
                                      const std::optional<std::string>& current, bool is_dirty)
{
    const auto label = client_labels_.find(id);
    if (label == client_labels_.end()) return;
    if (!expected) {
        state_label::show(label->second, QStringLiteral("???"), state_label::pending);
    } else if (!state_label::versions_match(expected, current)) {
        state_label::show(label->second, QStringLiteral("Outdated"), state_label::bad);
    } else if (is_dirty) {
        state_label::show(label->second, QStringLiteral("Outdated"), state_label::pending);
    } else {
        state_label::show(label->second, QStringLiteral("Ok"), state_label::good);
    }
}

void status_widget::set_server_status(server_type id, online_status status)
{
    const auto label = server_labels_.find(id);
    if (label == server_labels_.end()) return;
    // Any status other than online or offline shows as the pending "Unable to Check".
    switch (status) {
    case online_status::online:
        state_label::show(label->second, QStringLiteral("Online"), state_label::good);
        break;
    case online_status::offline:
        state_label::show(label->second, QStringLiteral("Offline"), state_label::bad);
        break;
    default:
        state_label::show(label->second, QStringLiteral("Unable to Check"), state_label::pending);
        break;
    }
}

void status_widget::set_news(core::patch_info::server_modes mode, const std::string& message)
{
    // The colour is chosen by notice_colour, e.g. a mode with no flags gives the good colour.
    news_->setStyleSheet(widgets::link_color_style(notice_colour(mode)));
    widgets::set_bounded_text(*notice_, utils::to_qstring(message));
    // Moves the cursor to the start so a long new notice is shown from its first line.
    news_->moveCursor(QTextCursor::Start);
}

} // namespace morvek::gui
