# The desktop program's tests (label gui), when the program is built: real widgets on Qt's
# offscreen platform.
if(TARGET tessaly_gui)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB gui_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  add_executable(test_gui ${gui_test_sources})
  set_target_properties(test_gui PROPERTIES AUTOMOC ON)
  target_compile_options(test_gui PRIVATE ${TESSALY_WARNINGS})
  target_include_directories(test_gui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_gui PRIVATE tessaly_gui tessaly_webengine tessaly_test_support GTest::gtest Qt6::Test)
  add_dependencies(test_gui tessaly_start_page)
  gtest_discover_tests(test_gui
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 180 LABELS gui
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
  # The program itself links no web engine (it loads it when it first shows a page): linked, its
  # libraries would slow every start.
  add_test(NAME gui_program_links_no_web_engine
           COMMAND sh -c "! readelf -d \"$1\" | grep -i webengine" sh $<TARGET_FILE:tessaly>)
  set_tests_properties(gui_program_links_no_web_engine PROPERTIES LABELS gui)
  # The preview on a real display: the same program under Xvfb, for the tests that need one.
  find_program(XVFB_RUN xvfb-run)
  if(XVFB_RUN)
    add_test(NAME gui_preview_on_display
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:test_gui> --gtest_filter=PreviewDisplayTest.*)
    set_tests_properties(gui_preview_on_display PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 180 LABELS gui
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1;TESSALY_DISPLAY_TESTS=1")
    # The program itself, which loads the web engine only for its first page.
    add_test(NAME gui_start_page_on_display
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" ${CMAKE_CURRENT_SOURCE_DIR}/gui/start-page-on-display.sh
                     $<TARGET_FILE:tessaly>)
    set_tests_properties(gui_start_page_on_display PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 120 LABELS gui
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1")
    # The same on a display without OpenGL, where the engine's views draw in software.
    add_test(NAME gui_start_page_without_opengl
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" ${CMAKE_CURRENT_SOURCE_DIR}/gui/start-page-on-display.sh
                     $<TARGET_FILE:tessaly> without-opengl)
    set_tests_properties(gui_start_page_without_opengl PROPERTIES
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} TIMEOUT 120 LABELS gui
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTWEBENGINE_DISABLE_SANDBOX=1")
  endif()
endif()
