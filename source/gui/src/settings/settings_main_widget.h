#pragma once

#include "core/src/system/adapter_source.h"
#include "gui/src/settings/settings_controls.h"
#include "widgets/src/tab_widget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace morvek::core {
class context;
}

namespace morvek::gui {

// The game settings page: four tabs of the game client's options, a legend and the "OK", "Cancel"
// and "Apply" buttons. Each showing starts with reload; "Apply" saves and stays, "OK" saves and
// asks to leave, "Cancel" only asks to leave. A save that could not write every file stays on the
// page, saying which and why, until the user has seen it.
class settings_main_widget : public widgets::tab_widget {
    Q_OBJECT

public:
    explicit settings_main_widget(std::shared_ptr<core::context> context,
                                  QWidget* parent = nullptr);
    ~settings_main_widget() override;

    // Where the graphics adapters come from; the screens by default, a fake in tests. Takes effect
    // at the next device scan.
    void set_adapter_source_factory(core::adapter_source_factory factory);

    // The four tabs are built at the page's first use: the reload that each showing starts with,
    // a save, or a look at its controls. The start builds the page but shows the login page first,
    // and none of the tabs' controls is needed before that; built inside the window, they are
    // styled once.
    void build_tabs();

    // For tests and the screenshots.
    const settings_controls& controls()
    {
        build_tabs();
        return *controls_;
    }
    QPushButton* ok_button() const { return ok_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* apply_button() const { return apply_button_; }
    // Under the buttons: which settings files could not be read or saved, hidden while all is well.
    QLabel* file_notice() const { return file_notice_; }

Q_SIGNALS:
    void dismissed();
    void request_open_companion_config();

public Q_SLOTS:
    // Copies the configuration into the controls and scans the graphics devices anew.
    void reload();
    // Copies the controls into the configuration and saves it.
    void save();
    void accept();
    void reject();

private:
    std::unique_ptr<QWidget> build_graphics_tab();
    std::unique_ptr<QWidget> build_sound_tab();
    std::unique_ptr<QWidget> build_controls_tab();
    std::unique_ptr<QWidget> build_interface_tab();
    void add_tab_page(const QString& title, std::unique_ptr<QWidget> page);
    void build_footer();
    // Shows the configuration's file problems of its last load or save.
    void show_file_problems();

    // The graphics-device and resolution choice.
    void fill_graphics_devices();
    void fill_resolutions();
    void apply_resolution(bool use_saved);
    void mark_custom_resolution();

    std::unique_ptr<settings_controls> controls_;
    std::shared_ptr<core::context> context_;
    QPointer<QPushButton> ok_button_;
    QPointer<QPushButton> cancel_button_;
    QPointer<QPushButton> apply_button_;
    QPointer<QLabel> file_notice_;
    core::adapter_source_factory adapter_sources_;
    bool tabs_built_ = false;
};

} // namespace morvek::gui
