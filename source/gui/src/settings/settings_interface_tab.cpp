/*
 * Builds the Interface tab the same way as the Graphics tab. Each checkbox or combo box is made
 * with its tool tip, and the pointers other members need go into settings_controls through
 * controls_. settings_form then adds the controls as rows in call order. Unlabelled rows follow
 * the labelled row of their group, and add_line separates the game behaviour rows, the UI and chat
 * rows, and the skin rows. Tool tips for in-game toggles list the slash command and, where one
 * exists, a second short form. The theme skin entries carry configuration::theme_skin_t values as
 * item data.
 */
#include "gui/src/settings/settings_main_widget.h"

#include "core/src/config/configuration.h"
#include "gui/src/settings/settings_builders.h"
#include "gui/src/settings/settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace morvek::gui {

namespace {

// Shared by the three chat filter tool tips (/notalkmsg, /notalkmsg2, /loginout), so editing it
// changes all three.
const QString chat_filter_paragraph =
    QStringLiteral("This is largely superseded by the advanced filters in the chat window.");
// Shared by the two sound checkboxes of the 1:1 chat section.
const QString multitasking_paragraph = QStringLiteral(
    "This can help noticing that a 1:1 message has arrived while multitasking and not paying "
    "attention to the game client.");

} // namespace

std::unique_ptr<QWidget> settings_main_widget::build_interface_tab()
{
    using skin = core::configuration::theme_skin_t;
    settings_form form;
    // controls_ must already be set; the pointers stored through c are owned by the page that
    // finish returns.
    settings_controls& c = *controls_;

    // Game behaviour.
    c.notrade = make_check_box(
        QStringLiteral("Block trade requests (/notrade)"),
        settings_tooltip(
            QStringLiteral("Automatically reject trade and friend requests"),
            {QStringLiteral("This can be used to prevent other players from (accidentally or "
                            "maliciously) triggering trade or friend request popups in competitive "
                            "environments.")},
            {QStringLiteral("/notrade"), QStringLiteral("/nt")}));
    // Both command spellings go to settings_tooltip, so the command form of the tool tip shows
    // /notrade and /nt.
    form.add_row(QStringLiteral("Game behavior:"), {c.notrade}, false);

    c.smartprocessing = make_check_box(
        QStringLiteral("Enable smart processing of skills for movement and range checks "
                       "(/smartprocessing)"),
        settings_tooltip(
            QStringLiteral("Enable smart processing of skills for movement and range checks"),
            {QStringLiteral("Enabling this will change the client's logic for targeting and moving "
                            "when using skills or attacking."),
             QStringLiteral("This should avoid the character some times not moving when issuing "
                            "an attack at a target past obstacles."),
             QStringLiteral("This also ensures that you only ever walk as close as you need to be, "
                            "meaning for example your swordman no longer walks into Stone "
                            "Sentinels when trying to attack them with a Spear from further "
                            "away.")},
            {QStringLiteral("/smartprocessing")}));
    form.add_row({}, {c.smartprocessing}, false);

    // A horizontal line ends the game behaviour group before the UI element rows.
    form.add_line();

    // Interface elements.
    c.monsterhp = make_check_box(
        QStringLiteral("Show monster HP bars (/monsterhp)"),
        settings_tooltip(QStringLiteral("Toggle the display of health bars on monsters"), {},
                         {QStringLiteral("/monsterhp")}));
    // An empty paragraph list still takes the command form of the tool tip, because only the
    // commands list picks the form.
    form.add_row(QStringLiteral("UI elements:"), {c.monsterhp}, false);

    c.showname = make_check_box(
        QStringLiteral("Display character names with reduced information and thick font "
                       "(/showname)"),
        settings_tooltip(
            QStringLiteral("Change the format and font of the character names and information"),
            {QStringLiteral("When disabled, the default (thin) font is used and character "
                            "information is complete with 'Char Name (Party Name)' on the first "
                            "line and ; 'Guild Name [Guild Position]' on the second line."),
             QStringLiteral("When enabled, a thicker font is used and character information is "
                            "reduced to 'Guild Position' on the first line and 'Char Name' on the "
                            "second line.")},
            {QStringLiteral("/showname")}));
    // Unlabelled, so it is listed under UI elements:, as are the following rows down to the chat
    // filters.
    form.add_row({}, {c.showname}, false);

    c.ballooncorners = make_check_box(
        QStringLiteral("Make message balloons actually round (/ballooncorners)"),
        settings_tooltip(QStringLiteral("Make the corners of the message balloons round"), {},
                         {QStringLiteral("/ballooncorners")}));
    form.add_row({}, {c.ballooncorners}, false);

    c.compare_equip = make_check_box(
        QStringLiteral("Compare item info with the currently worn equipment"),
        settings_tooltip(
            QStringLiteral("Enable the comparison between items and the currently worn equipment"),
            {QStringLiteral("When this is enabled, item descriptions for equipment show an "
                            "addditional window, comparing with the currently worn equipment for "
                            "the same slot."),
             QStringLiteral("This can also be toggled in-game from the equipment window.")}));
    // No command list, so the plain tool tip form is used; the setting has no slash command here.
    form.add_row({}, {c.compare_equip}, false);

    c.hideuseindicator = make_check_box(
        QStringLiteral("Show item usage indicators (/hideuseindicator)"),
        settings_tooltip(QStringLiteral("Show the usage indicator overlay over the item icons"),
                         {}, {QStringLiteral("/hideuseindicator")}));
    form.add_row({}, {c.hideuseindicator}, false);

    c.stateinfo = make_check_box(
        QStringLiteral("Show description tooltip of the status icons (/stateinfo)"),
        settings_tooltip(QStringLiteral("Enable tooltips for the status icons"),
                         {QStringLiteral("When enabled, it's possible to hover over the buff icons "
                                         "to see more details.")},
                         {QStringLiteral("/stateinfo")}));
    form.add_row({}, {c.stateinfo}, false);

    c.show_skill_descript = make_check_box(
        QStringLiteral("Show description tooltips in the skill list"),
        settings_tooltip(
            QStringLiteral("Enable tooltips in the skill list"),
            {QStringLiteral("When enabled, skill descriptions will displayed in a tooltip in the "
                            "skill window."),
             QStringLiteral("This can also be toggled in-game from the skill window.")}));
    form.add_row({}, {c.show_skill_descript}, false);

    c.simplicity_skill_list = make_check_box(
        QStringLiteral("Show skill list as a tree"),
        settings_tooltip(
            QStringLiteral("Show the skill tree window instead of skill list"),
            {QStringLiteral("When enabled, the skill window is displayed as a tree of skill "
                            "requirements."),
             QStringLiteral("When disabled, a classic scrollable skill list is displayed instead."),
             QStringLiteral("Some skills (item-granted skills or plagiarized skills) will only "
                            "appear in the skill list."),
             QStringLiteral("This setting can also be toggled in-game from the skill window.")}));
    // Last of the UI element rows; the next labelled row starts the chat filters.
    form.add_row({}, {c.simplicity_skill_list}, false);

    // Chat filters.
    c.notalkmsg = make_check_box(
        QStringLiteral("Hide chat messages from the chat window (/notalkmsg)"),
        settings_tooltip(
            QStringLiteral("Keep public chat messages from being displayed in the chat window"),
            {chat_filter_paragraph}, {QStringLiteral("/notalkmsg"), QStringLiteral("/nm")}));
    c.notalkmsg2 = make_check_box(
        QStringLiteral("Hide all chat messages (/notalkmsg2)"),
        settings_tooltip(QStringLiteral("Keep guild and public chat messages from being displayed "
                                        "in the chat window"),
                         {chat_filter_paragraph},
                         {QStringLiteral("/notalkmsg2"), QStringLiteral("/nm2")}));
    // The two hide options share a row, the narrower filter first.
    form.add_row(QStringLiteral("Chat filters:"), {c.notalkmsg, c.notalkmsg2}, true);

    c.loginout = make_check_box(
        QStringLiteral("Show guildsmen's and friends' login and logout events (/loginout)"),
        settings_tooltip(
            QStringLiteral("Show guildsmen's and friends' login and logout events"),
            {QStringLiteral("When enabled, messages about guildsmen and friends logging in and out "
                            "will appear in the chat window."),
             chat_filter_paragraph},
            {QStringLiteral("/loginout"), QStringLiteral("/li")}));
    // Its tool tip adds the shared chat filter paragraph after its own sentence, so the paragraphs
    // show in list order.
    form.add_row({}, {c.loginout}, false);

    c.skillfail = make_check_box(
        QStringLiteral("Display a message when a skill fails (/skillfail)"),
        settings_tooltip(QStringLiteral("Show a red 'Skill has failed' message when a skill fails."),
                         {}, {QStringLiteral("/skillfail"), QStringLiteral("/sf")}));
    form.add_row({}, {c.skillfail}, false);

    c.miss = make_check_box(
        QStringLiteral("Show the \"Miss\" animation (/miss)"),
        settings_tooltip(QStringLiteral("Show the \"Miss\" animation when an attack doesn't connect"),
                         {}, {QStringLiteral("/miss")}));
    // Last chat filter row; the 1:1 chat settings follow under their own label.
    form.add_row({}, {c.miss}, false);

    // One-to-one chats.
    c.auto_open_1to1_window = make_check_box(
        QStringLiteral("Open 1:1 chats in separate windows"),
        settings_tooltip(QStringLiteral("Open dedicated windows for 1:1 chats"),
                         {QStringLiteral("When enabled, a dedicated window will be opened for each "
                                         "1:1 chat.")}));
    c.auto_open_1to1_window_friend = make_check_box(
        QStringLiteral("Open 1:1 chats with friends in separate windows"),
        settings_tooltip(QStringLiteral("Open dedicated windows for 1:1 chats between friends"),
                         {QStringLiteral("When enabled, a dedicated window will be opened for each "
                                         "1:1 chat between friends.")}));
    // Both 1:1 window options share one labelled row, the general one first and the friends-only
    // one second.
    form.add_row(QStringLiteral("1:1 chats:"),
                 {c.auto_open_1to1_window, c.auto_open_1to1_window_friend}, true);

    c.play_sound_open_1to1_window = make_check_box(
        QStringLiteral("Play a sound when an 1:1 chat window opens"),
        settings_tooltip(QStringLiteral("Play a 'ding' sound when a 1:1 chat window is opened."),
                         {multitasking_paragraph}));
    c.alarmnormalwhisper = make_check_box(
        QStringLiteral("Play a sound for whisper messages without 1:1 chat window "
                       "(/alarmnormalwhisper)"),
        settings_tooltip(QStringLiteral("Play a 'ding' sound when a 1:1 message is received, even "
                                        "if not using dedicated 1:1 windows."),
                         {multitasking_paragraph}, {QStringLiteral("/alarmnormalwhisper")}));
    // The two sound options share the unlabelled row under 1:1 chats:, each with the multitasking
    // paragraph in its tool tip.
    form.add_row({}, {c.play_sound_open_1to1_window, c.alarmnormalwhisper}, true);

    // A second horizontal line separates the chat settings from the skin settings.
    form.add_line();

    // Skins.
    c.theme_skin = new QComboBox;
    c.theme_skin->setToolTip(settings_tooltip(
        QStringLiteral("Select the basic game theme skin"),
        {QStringLiteral("This sets the overall game skin theme (including the login UI."),
         QStringLiteral("The skin theme will be used if no user skin is selected as well as for "
                        "elements that aren't present in the selected user skin.")}));
    // Added directly with addItem rather than add_entry, which is local to the graphics tab's
    // source; the item data is the same kind of enum value.
    c.theme_skin->addItem(QStringLiteral("Classic theme"), QVariant::fromValue(skin::classic));
    c.theme_skin->addItem(QStringLiteral("Quilmar Online theme"),
                          QVariant::fromValue(skin::standard));
    // The trailing label tells the user the basic skin also applies to the login screen.
    form.add_row(QStringLiteral("Basic skin:"),
                 {make_no_game_setting_icon(), c.theme_skin,
                  new QLabel(QStringLiteral("(includes login UI)"))},
                 true);

    // Made with a single fixed entry and no item data, so it only shows that the basic skin is in
    // use.
    auto* user_skin = make_fixed_combo_box(
        {QStringLiteral("<Basic Skin>")},
        settings_tooltip(
            QStringLiteral("Select the user skin"),
            {QStringLiteral("This selects the user game skin between the ones installed in the "
                            "'skin' folder."),
             QStringLiteral("The user skin will override the basic skin selected above.")}));
    // Disabled and not stored in controls_, so the user cannot change it and no other member reads
    // it through controls_.
    user_skin->setEnabled(false);
    form.add_row(QStringLiteral("User skin:"),
                 {user_skin, new QLabel(QStringLiteral("(overrides the basic skin)"))}, true);

    // finish puts the spacer below the skin rows, keeping the rows at the top of the tab.
    return form.finish();
}

} // namespace morvek::gui
