#pragma once

// What the settings page tests share: a page over a configuration in a temporary folder, with a
// scripted adapter source, and look-ups of its controls by the texts the user sees.

#include "gui/src/settings/settings_main_widget.h"
#include "support/fake_adapter_source.h"
#include "support/temp_context.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace morvek::test {

// Two adapters; the second is the one a saved device names in the tests.
inline std::vector<fake_adapter> two_adapters()
{
    return {make_fake_adapter("DISPLAY1", 0x11111111,
                              {fake_mode(1024, 768), fake_mode(1920, 1080), fake_mode(800, 600)}),
            make_fake_adapter("DISPLAY2", 0x22222222,
                              {fake_mode(1280, 720), fake_mode(2560, 1440), fake_mode(800, 600)})};
}

inline const char* display2_guid = "22222222-1234-5678-0102-030405060708";
inline const char* display2_monitor = "MONITOR#DISPLAY2";

// The main window's page, 1152 x 648 less 40 pixels of frame on each side, holding a settings
// page while it lives; the page goes back to its owner before the frame goes.
class page_frame {
public:
    explicit page_frame(QWidget& page)
        : page_(page)
    {
        frame_.setFixedSize(1152 - 80, 648 - 80);
        auto* layout = new QVBoxLayout(&frame_);
        layout->setContentsMargins(0, 0, 0, 0);
        page.setParent(&frame_);
        layout->addWidget(&page);
    }
    ~page_frame() { page_.setParent(nullptr); }
    page_frame(const page_frame&) = delete;
    page_frame& operator=(const page_frame&) = delete;

    QWidget& frame() { return frame_; }

private:
    QWidget frame_;
    QWidget& page_;
};

class settings_page {
public:
    // A configuration that is not loaded saves no file, which keeps tests of the controls alone
    // fast; tests of what reaches the files load it.
    enum class files_t { written, not_written };

    explicit settings_page(std::vector<fake_adapter> adapters = two_adapters(),
                           files_t files = files_t::written)
        : scans_(std::make_shared<int>(0))
    {
        if (files == files_t::written) config().load();
        page_ = std::make_unique<gui::settings_main_widget>(temp_.context());
        // As its first showing would: the page builds its tabs at its first use.
        page_->build_tabs();
        set_adapters(std::move(adapters));
    }

    void set_adapters(std::vector<fake_adapter> adapters)
    {
        page_->set_adapter_source_factory(fake_adapter_source::factory(std::move(adapters), scans_));
    }

    gui::settings_main_widget& page() const { return *page_; }
    const gui::settings_controls& controls() const { return page_->controls(); }
    core::configuration& config() const { return temp_.config(); }
    const temp_context& temp() const { return temp_; }
    // How many adapter sources the page has asked for.
    int scans() const { return *scans_; }

    std::filesystem::path game_file(const std::string& relative) const
    {
        return temp_.game_directory() / relative;
    }

    // Makes the user's own companion AI present, which enables its check box at the next reload.
    void install_user_ai() const
    {
        const auto script = game_file("AI/USER_AI/AI.lua");
        std::filesystem::create_directories(script.parent_path());
        std::ofstream(script) << "-- user AI\n";
    }

    // The button with this text; with a row label, the one in that form row.
    QAbstractButton* button(const QString& text, const QString& row_label = {}) const
    {
        std::vector<QAbstractButton*> found;
        for (QAbstractButton* candidate : search_roots(row_label)) {
            if (candidate->text() == text) found.push_back(candidate);
        }
        EXPECT_EQ(found.size(), 1u) << "buttons with the text " << text.toStdString();
        return found.size() == 1 ? found.front() : nullptr;
    }

    // The field widget of the form row with this label.
    QWidget* row(const QString& row_label) const
    {
        for (QFormLayout* form : page_->findChildren<QFormLayout*>()) {
            for (int r = 0; r < form->rowCount(); ++r) {
                auto* label_item = form->itemAt(r, QFormLayout::LabelRole);
                auto* label = label_item ? qobject_cast<QLabel*>(label_item->widget()) : nullptr;
                if (label && label->text() == row_label) {
                    return form->itemAt(r, QFormLayout::FieldRole)->widget();
                }
            }
        }
        ADD_FAILURE() << "no form row labelled " << row_label.toStdString();
        return nullptr;
    }

    QStringList entries(const QComboBox* box) const
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i));
        return texts;
    }

    std::string read_file(const std::filesystem::path& path) const
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

private:
    QList<QAbstractButton*> search_roots(const QString& row_label) const
    {
        if (row_label.isEmpty()) return page_->findChildren<QAbstractButton*>();
        QWidget* field = row(row_label);
        if (!field) return {};
        auto buttons = field->findChildren<QAbstractButton*>();
        if (auto* self = qobject_cast<QAbstractButton*>(field)) buttons.push_front(self);
        return buttons;
    }

    temp_context temp_;
    std::shared_ptr<int> scans_;
    std::unique_ptr<gui::settings_main_widget> page_;
};

} // namespace morvek::test
