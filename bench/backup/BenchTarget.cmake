# The backup benchmark target; run through bench/run, never through CTest. Reached through
# bench/backup/CMakeLists.txt or AddToBuild.cmake, whichever comes first.
if(NOT TARGET bench_backup)
    add_executable(bench_backup ${CMAKE_CURRENT_LIST_DIR}/bench_backup.cpp)
    target_link_libraries(bench_backup PRIVATE vx_flags vx_engine Qt6::Core)
    set_target_properties(bench_backup PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
