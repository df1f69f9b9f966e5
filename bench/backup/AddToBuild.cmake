# Included after the top project() by bench/run (CMAKE_PROJECT_INCLUDE) while bench/ does
# not list the backup benchmark itself. Deferred to the end of the top folder, when the
# libraries and Qt's targets exist.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
    CALL include ${CMAKE_SOURCE_DIR}/bench/backup/BenchTarget.cmake)
