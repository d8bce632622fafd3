/*
 * Builds the Controls tab of the settings page out of check boxes, two radio buttons and one push
 * button. Each control is stored in the page's shared settings_controls, which keeps a guarded
 * reference for code that reaches it after construction, and is then handed to a row of a
 * settings_form. The form's finish() returns the completed page. Only the companion configuration
 * button gets a signal connection here; the other controls are only created and stored.
 */
#include "gui/src/settings/settings_main_widget.h"

#include "gui/src/settings/settings_builders.h"
#include "gui/src/settings/settings_form.h"
#include "widgets/src/picture_icon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace morvek::gui {

// Must run after controls_ is set, since c refers to *controls_ and every control made here is
// written into it; any member left unassigned stays a null guarded pointer.
std::unique_ptr<QWidget> settings_main_widget::build_controls_tab()
{
    // The form takes each add_row in turn, and finish() at the end hands the page out as the
    // return value, so every row must be added before that call.
    settings_form form;
    settings_controls& c = *controls_;

    // Modifiers.
    c.noctrl = make_check_box(
        QStringLiteral("Enable continuous attack without pressing Ctrl (/noctrl)"),
        settings_tooltip(
            QStringLiteral("Enable the noctrl mode"),
            {QStringLiteral("When enabled, a single click on a mob will enable continuous attack "
                            "until it dies."),
             QStringLiteral("When disabled, a single click will result in a single attack, while "
                            "[Ctrl] + click will result in continuous attacking.")},
            {QStringLiteral("/noctrl"), QStringLiteral("/nc")}));
    // The row label names the group, and the next rows of the group pass an empty label, as
    // noshift does. Both the long command and its short form go into the tool tip's command list.
    form.add_row(QStringLiteral("Modifiers:"), {c.noctrl}, false);

    c.noshift = make_check_box(
        QStringLiteral("Allow targeting any allied and enemy units without holding Shift "
                       "(/noshift)"),
        settings_tooltip(
            QStringLiteral("Enable the noshift mode"),
            {QStringLiteral("When enabled, allows targeting enemy units with recovery skills "
                            "(including heal-bombing) and friendly units with offensive skills and "
                            "attacks."),
             QStringLiteral("When disabled, recovery skills will not target enemy units and "
                            "offensive skills will not target friendly units unless the [Shift] "
                            "key is pressed.")},
            {QStringLiteral("/noshift"), QStringLiteral("/ns")}));
    form.add_row({}, {c.noshift}, false);

    // Quickspell.
    c.q1 = make_check_box(
        QStringLiteral("Bind the mouse right button to the 1-9 skill hotkey (/quickspell)"),
        settings_tooltip(
            QStringLiteral("Enable quickspell type 1"),
            {QStringLiteral("When enabled, the right mouse button will serve as an additional "
                            "shortcut to trigger the skill in the (1-9) hotkey slot.")},
            {QStringLiteral("/quickspell"), QStringLiteral("/q1")}));
    // q1 and q2 are separate options: no button group ties them, so both may be checked at once.
    c.q2 = make_check_box(
        QStringLiteral("Bind the mouse wheel up and down to the 1-7 and 1-8 skill hotkeys "
                       "(/quickspell2)"),
        settings_tooltip(
            QStringLiteral("Enable quickspell type 2"),
            {QStringLiteral("When enabled, mouse wheel up and down actions will serve as "
                            "additional shortcuts to trigger the skills in the (1-7) and (1-8) "
                            "hotkey slots respectively.")},
            {QStringLiteral("/quickspell2"), QStringLiteral("/q2")}));
    // Side by side the two are wider than the page of the main window, so the second gets a row of
    // its own under the first.
    form.add_row(QStringLiteral("Quickspell:"), {c.q1}, true);
    form.add_row({}, {c.q2}, false);

    // Quickcast continues the quickspell group with an empty label of its own.
    c.quickcast = make_check_box(
        QStringLiteral("Automatically target skills at the current pointer position when casting "
                       "them through a hotkey (/quickcast)"),
        settings_tooltip(
            QStringLiteral("Enable quickcast mode"),
            {QStringLiteral("When enabled, any skills cast through a hotkey will automatically "
                            "target at the current mouse position, without requiring a click.")},
            {QStringLiteral("/quickcast")}));
    form.add_row({}, {c.quickcast}, false);

    // Snapping.
    c.snap = make_check_box(
        QStringLiteral("to monsters (/snap)"),
        settings_tooltip(QStringLiteral("Snap mouse cursor to monsters for easier targeting"), {},
                         {QStringLiteral("/snap")}));
    // The snap texts start in lower case because they continue the "Snap mouse pointer:" label
    // carried by their shared row.
    c.itemsnap = make_check_box(
        QStringLiteral("to items on the ground (/itemsnap)"),
        settings_tooltip(
            QStringLiteral("Snap mouse cursor to items on the ground for easier pick-up"), {},
            {QStringLiteral("/itemsnap")}));
    c.skillsnap = make_check_box(
        QStringLiteral("to skill targets (/skillsnap)"),
        settings_tooltip(QStringLiteral("Snap mouse cursor to skill targets, for easier casting"),
                         {}, {QStringLiteral("/skillsnap")}));
    form.add_row(QStringLiteral("Snap mouse pointer:"), {c.snap, c.itemsnap, c.skillsnap}, true);

    // Mouse and interface helpers.
    c.shopping = make_check_box(
        QStringLiteral("Open shops with a single click and close them with a right click "
                       "(/shopping)"),
        settings_tooltip(
            QStringLiteral("Enable shopping mode"),
            {QStringLiteral("When enabled, vending and buying shops will open with a single click "
                            "on their bubble, and will close with a single right click."),
             QStringLiteral("When disabled, a double click on the bubble is required to open "
                            "shops, and clicking Cancel is necessary to close them.")},
            {QStringLiteral("/shopping"), QStringLiteral("/sh")}));
    // Shopping opens a new labeled group; rclick, window and the two lock options below it are its
    // rows with empty labels.
    form.add_row(QStringLiteral("Mouse/UI helpers:"), {c.shopping}, false);

    c.rclick = make_check_box(
        QStringLiteral("Enable right-click menu on monsters (/rclick)"),
        settings_tooltip(
            QStringLiteral("Enable right-click menu"),
            {QStringLiteral("When enabled, the context menu will open when right-clicking a "
                            "monster or player."),
             QStringLiteral("When disabled, the menu won't be opened when right-clicking, to "
                            "prevent accidental use of commands.")},
            {QStringLiteral("/rclick")}));
    form.add_row({}, {c.rclick}, false);

    c.window = make_check_box(
        QStringLiteral("Snap/dock in-game windows to each others (/window)"),
        settings_tooltip(
            QStringLiteral("Enable window snapping"),
            {QStringLiteral("When enabled, game UI windows will snap to dock to each others when "
                            "dragging them close to each others.")},
            {QStringLiteral("/window"), QStringLiteral("/wi")}));
    form.add_row({}, {c.window}, false);

    // Unlike the options above, neither its text nor its tool tip names a chat command;
    // settings_tooltip gets only a title and paragraphs.
    c.lock_item_drop_from_item_wnd = make_check_box(
        QStringLiteral("Prevent accidental drop of items to the ground when the equip window is "
                       "open"),
        settings_tooltip(
            QStringLiteral("Prevent accidental item dropping"),
            {QStringLiteral("When enabled, prevent droppings item to the ground while the equip "
                            "window is open."),
             QStringLiteral("Closing the equip window will allow the full drag and drop "
                            "functionality from inventory and cart.")}));
    form.add_row({}, {c.lock_item_drop_from_item_wnd}, false);

    c.lock_mouse = make_check_box(
        QStringLiteral("Lock the party and friends windows"),
        settings_tooltip(
            QStringLiteral("Lock the party and friends windows"),
            {QStringLiteral("When enabled, locks the editing functions in the party and friends "
                            "windows."),
             QStringLiteral("In order to change the party settings or manage friends list and "
                            "party, this setting can be toggled with the padlock icon in those "
                            "windows.")}));
    form.add_row({}, {c.lock_mouse}, false);

    c.mouse_freedom = make_check_box(
        QStringLiteral("Restrict mouse movement to the client window (disable mousefreedom)"),
        settings_tooltip(
            QStringLiteral("Restrict mouse movement to the client window"),
            {QStringLiteral("When enabled, the game window will capture the mouse cursor, "
                            "avoiding accidental clicks outside the window. The mouse pointer can "
                            "be released through [Alt] + [Tab]."),
             QStringLiteral("When disabled, the mouse is allowed to freely travel in and out of "
                            "the game window.")}));
    // The marker goes before the box in the same row, showing that this option cannot be changed
    // from within the game, and its tool tip lists no command.
    form.add_row({}, {make_no_game_setting_icon(), c.mouse_freedom}, true);

    // Chat.
    c.improvebattlemode = make_check_box(
        QStringLiteral("Automatically return to battlemode after sending a chat message "
                       "(/improvebattlemode)"),
        settings_tooltip(
            QStringLiteral("Improve the battlemode experience for occasional messaging"),
            {QStringLiteral("When enabled, the chat window will return to battlemode every time a "
                            "message is sent."),
             QStringLiteral("When disabled, the chat window will stay focused after sending "
                            "messages and can be disabled by pressing [Enter] again.")},
            {QStringLiteral("/improvebattlemode")}));
    // Chat has a single option, so its labeled row is the whole group.
    form.add_row(QStringLiteral("Chat:"), {c.improvebattlemode}, false);

    // A horizontal rule separates the client options above from the companion AI group below.
    form.add_line();

    // Companion AI.
    c.coai_basic = new QRadioButton(QStringLiteral("Basic AI (/coai off)"));
    c.coai_basic->setToolTip(settings_tooltip(
        QStringLiteral("Enable the builtin basic AI"),
        {QStringLiteral("Uses the built-in AI with basic functionality.")},
        {QStringLiteral("/coai")}));
    // The advanced button's text says "/coai on" and the basic one's says "/coai off", matching
    // the two states of that command.
    c.coai_advanced = new QRadioButton(QStringLiteral("Advanced AI (/coai on)"));
    c.coai_advanced->setToolTip(settings_tooltip(
        QStringLiteral("Enable the advanced AI"),
        {QStringLiteral("Uses the included advanced, configurable AI (quilAI) or the user "
                        "programmable AI (if one is installed).")},
        {QStringLiteral("/coai")}));
    // The group makes the two buttons exclusive, as a QButtonGroup is by default, so checking one
    // unchecks the other. Its parent is this widget, which keeps it alive for as long as the page
    // exists.
    auto* companion_modes = new QButtonGroup(this);
    companion_modes->addButton(c.coai_basic);
    companion_modes->addButton(c.coai_advanced);
    // use_user_ai stays outside the button group and is checked independently of the two modes.
    c.use_user_ai = make_check_box(
        QStringLiteral("Replace builtin Advanced AI with User AI"),
        settings_tooltip(
            QStringLiteral("Enable the user programmable AI"),
            {QStringLiteral("When enabled, the /coai command will switch between basic AI and "
                            "user programmable AI."),
             QStringLiteral("When disabled, the /coai command will switch between basic AI and "
                            "the included configurable AI (quilAI)."),
             QStringLiteral("In order to enable this, a user AI must be installed in the "
                            "'AI/USER_AI' folder.")}));
    // The vertical line sets the mode buttons apart from the user AI box, which has its no-game
    // marker just before it, as mouse_freedom does.
    form.add_row(QStringLiteral("Companion AI:"),
                 {c.coai_basic, c.coai_advanced, make_vline(), make_no_game_setting_icon(),
                  c.use_user_ai},
                 true);

    c.companion_config_button = new QPushButton(widgets::picture_icon(QStringLiteral(":/RunApplication")),
                                                QStringLiteral("Open the AI configuration"));
    c.companion_config_button->setToolTip(settings_tooltip(
        QStringLiteral("Open the Companion AI configuration"),
        {QStringLiteral("If a user programmable AI is installed and it doesn't have a recognized "
                        "configuration tool, this will open the USER_AI folder instead.")}));
    // This is the only signal connected in this tab. A click calls request_open_companion_config
    // on this widget, and because this is the context object, the connection ends when the widget
    // is destroyed.
    connect(c.companion_config_button, &QPushButton::clicked, this,
            &settings_main_widget::request_open_companion_config);
    // The button sits on its own unlabeled row below the AI mode choice.
    form.add_row({}, {c.companion_config_button}, true);

    // finish() returns the page to the caller as a unique_ptr; the controls inside stay reachable
    // through the guarded pointers in c.
    return form.finish();
}

} // namespace morvek::gui
