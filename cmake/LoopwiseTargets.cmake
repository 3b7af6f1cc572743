# A module library of the window: every .cpp and .h of the calling folder (the headers listed
# too, so that moc sees each new module), reaching the window only through the door. An empty
# folder gives an empty interface library, so the window links it all the same.
function(loopwise_module_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC loopwise_door PRIVATE loopwise_warnings)
  else()
    add_library(${name} INTERFACE)
  endif()
endfunction()

# Window tests of a module folder: every *Test.cpp of the calling folder joins one executable
# with the real window on a simulated transmitter and a virtual clock (the shared fixture of
# tests/instrument/support). Extra libraries follow the name.
function(loopwise_window_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/instrument/support)
    target_link_libraries(${name} PRIVATE loopwise_app_test_support loopwise_simport loopwise_warnings ${ARGN})
    gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 30)
  endif()
endfunction()
