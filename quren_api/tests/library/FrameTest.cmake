# A shared library of its own that builds and reads frames from the public
# header, as the tools library does.
if(NOT TARGET quren_api_frame_probe)
  add_library(quren_api_frame_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/FrameProbe.cpp)
  target_link_libraries(quren_api_frame_probe PRIVATE quren_api)
  target_include_directories(quren_api_frame_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  orvo_target_warnings(quren_api_frame_probe)
  orvo_target_sanitize(quren_api_frame_probe)
endif()
set(TEST_LIBS quren_api_frame_probe)
