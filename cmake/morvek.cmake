# Shared compile settings and the layer-library helper.

add_library(morvek_options INTERFACE)
target_compile_options(morvek_options INTERFACE -Wall -Wextra)
target_include_directories(morvek_options INTERFACE ${PROJECT_SOURCE_DIR}/source)
target_compile_definitions(morvek_options INTERFACE QT_NO_KEYWORDS)

if(MORVEK_SANITIZE)
  target_compile_options(morvek_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(morvek_options INTERFACE -fsanitize=address,undefined)
endif()

# One static library per layer; its sources are every file below src/, one folder per concern,
# so a new file or folder needs no edit here. Platform implementations sit in src/linux and
# src/windows; only this platform's folder is built.
function(morvek_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  if(WIN32)
    set(other_platform linux)
  else()
    set(other_platform windows)
  endif()
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/${other_platform}/")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(morvek_${name} STATIC ${sources})
    target_link_libraries(morvek_${name} PUBLIC morvek_options ${ARG_DEPENDS})
  else()
    # A layer without sources yet still carries its dependencies to whoever links it.
    add_library(morvek_${name} INTERFACE)
    target_link_libraries(morvek_${name} INTERFACE morvek_options ${ARG_DEPENDS})
  endif()
endfunction()
