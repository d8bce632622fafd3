# The picture bundle: every ":/Name" the program loads, and the file drawn for it by
# tools/pictures (scripts/make-pictures.sh draws them again).
set(MORVEK_PICTURES
  WindowBackground window_background.png
  Icon64 icon64.png
  SortDownArrow sort_down_arrow.png
  SortUpArrow sort_up_arrow.png
  IconCheckboxOn checkbox_on.png
  IconRadioOn radio_on.png
  IconCheckboxRadioOff checkbox_radio_off.png
  IconComboboxDropdownOff combobox_dropdown_off.png
  IconComboboxDropdownOn combobox_dropdown_on.png
  IconMenuDropdown menu_dropdown.png
  ScrollbarLeft scrollbar_left.png
  ScrollbarRight scrollbar_right.png
  ScrollbarUp scrollbar_up.png
  ScrollbarDown scrollbar_down.png
  IconMale icon_male.png
  IconFemale icon_female.png
  RunClient run_client.png
  ExternalLink external_link.png
  ShowFolder show_folder.png
  RunApplication run_application.png
  NoGameSetting no_game_setting.png)

# Compiles the bundle into a target. Qt keeps the resources of a static library alive through an
# object library, so a program linking the target finds them without an explicit initialisation.
function(morvek_add_pictures target)
  set(files)
  set(pairs ${MORVEK_PICTURES})
  while(pairs)
    list(POP_FRONT pairs alias file)
    set(path ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pictures/${file})
    set_source_files_properties(${path} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    list(APPEND files ${path})
  endwhile()
  qt_add_resources(${target} "morvek_pictures" PREFIX "/" FILES ${files})
endfunction()
