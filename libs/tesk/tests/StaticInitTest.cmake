# A shared library of its own whose static initialisers read tesk's exported
# constants at load, as the rendering library and the framework do.
if(NOT TARGET tesk_static_init_probe)
  add_library(tesk_static_init_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/StaticInitProbe.cpp)
  target_link_libraries(tesk_static_init_probe PRIVATE tesk)
  target_include_directories(tesk_static_init_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  orvo_target_sanitize(tesk_static_init_probe)
endif()
set(TEST_LIBS tesk_static_init_probe)
