# Precompiled Qt headers, built once and shared by every target of ours: one set for
# targets without widgets, one for those with them. (A header set per target costs
# a quarter of a gigabyte each in a debug build.)
set(_brontal_pch_source ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
add_library(brontal_pch_core OBJECT ${_brontal_pch_source})
target_link_libraries(brontal_pch_core PRIVATE Qt6::Core)
target_compile_options(brontal_pch_core PRIVATE -Wall -Wextra)
target_precompile_headers(brontal_pch_core PRIVATE <QtCore>)
add_library(brontal_pch_widgets OBJECT ${_brontal_pch_source})
target_link_libraries(brontal_pch_widgets PRIVATE Qt6::Widgets)
target_compile_options(brontal_pch_widgets PRIVATE -Wall -Wextra)
target_precompile_headers(brontal_pch_widgets PRIVATE <QtCore> <QtGui> <QtWidgets>)

# Common settings for every target of ours: warnings, precompiled Qt headers.
function(brontal_target target)
  cmake_parse_arguments(BT "WIDGETS" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(BT_WIDGETS)
    target_precompile_headers(${target} REUSE_FROM brontal_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM brontal_pch_core)
  endif()
endfunction()

# A shared library made of every source in the calling folder (RECURSE: and in its area
# folders). Headers are included by their path from the top of the tree ("db/Connection.h",
# "workbench/shell/FrmReview.h"), so no two headers share a name.
function(brontal_library target)
  cmake_parse_arguments(BL "WIDGETS;RECURSE" "" "LIBS" ${ARGN})
  set(_glob GLOB)
  if(BL_RECURSE)
    set(_glob GLOB_RECURSE)
  endif()
  file(${_glob} _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  if(NOT _sources)
    # A layer with nothing built in it yet still exists for those above it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${BL_LIBS})
    return()
  endif()
  add_library(${target} SHARED ${_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${BL_LIBS})
  if(BL_WIDGETS)
    # Forms are part of a window's header (the main window's controls are its members).
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
    # A window may include another area's form header ("ui_FrmPop.h").
    set(_ui_dirs)
    foreach(_source ${_sources})
      if(_source MATCHES "\\.ui$")
        get_filename_component(_dir ${_source} DIRECTORY)
        list(APPEND _ui_dirs ${_dir})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _ui_dirs)
    set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS "${_ui_dirs}")
    brontal_target(${target} WIDGETS)
  else()
    brontal_target(${target})
  endif()
endfunction()

# One test program, registered with CTest and run on the offscreen platform. FORMS names the
# libraries whose generated form headers ("ui_FrmX.h") a window test includes.
function(brontal_test name)
  cmake_parse_arguments(BT "" "TIMEOUT" "SOURCES;LIBS;FORMS" ${ARGN})
  # Every test program runs its functions under the guard of tests/TestGuard.h, so that an
  # exception in one function fails that function instead of ending the program.
  foreach(_src ${BT_SOURCES})
    if(_src MATCHES "\\.cpp$")
      file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${_src} _text)
      if(_text MATCHES "QTEST_(GUILESS_|APPLESS_)?MAIN\\(")
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_src}: use BRONTAL_TEST_MAIN, "
          "BRONTAL_TEST_GUILESS_MAIN or BRONTAL_TEST_APPLESS_MAIN from tests/TestGuard.h")
      endif()
    endif()
  endforeach()
  add_executable(${name} ${BT_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${BT_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests have no forms of their own; they include those of the libraries they test.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  if(BT_FORMS)
    set_source_files_properties(${BT_SOURCES} PROPERTIES SKIP_AUTOUIC ON)
    foreach(_lib ${BT_FORMS})
      target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:${_lib},BINARY_DIR>/${_lib}_autogen/include)
    endforeach()
  endif()
  brontal_target(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT BT_TIMEOUT)
    set(BT_TIMEOUT 300)
  endif()
  # A home of its own for each program, so that programs running side by side never share
  # settings files (Qt's test mode keeps them under the home folder).
  set(_home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
  file(MAKE_DIRECTORY ${_home}/.config)
  set(_env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;HOME=${_home};XDG_CONFIG_HOME=${_home}/.config")
  if(BRONTAL_SANITIZE)
    list(APPEND _env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${_env}"
    TIMEOUT ${BT_TIMEOUT})
endfunction()
