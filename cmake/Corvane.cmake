# Helpers that keep every folder's build description to one line.

# The Qt and standard headers nearly every unit includes, compiled once per target that
# precompiles them (a library, or the one program the tests or the benchmarks share them from).
set(CORVANE_PRECOMPILED_HEADERS
    <algorithm> <functional> <memory> <optional> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QObject> <QPointer> <QString>
    <QStringList> <QVariant> <QApplication> <QPainter> <QWidget>)

# Units a unity build cannot batch with others: they define a macro that must reach only their
# own includes, hold file-local helpers, constants or enumerators whose names another unit of
# their library defines as well (one unit of each such group stays batched), use types of their
# anonymous namespace in a class (a warning once the unit is included in another), or define
# template instances that another unit's header declares extern (an error for clang when that
# header comes after the definition). The tests' main stays an object of its own, so that a
# program with a main of its own that uses the tests' support does not pull it in.
set(CORVANE_UNITY_EXCLUDED
    "platform/dbengine/MultiFileCommit.cpp"
    "platform/dbengine/SqlTranslator.cpp"
    "platform/db/DataSource.cpp"
    "platform/db/Database.cpp"
    "platform/db/LocalEngine.cpp"
    "platform/db/ServerDiscovery.cpp"
    "platform/db/Session.cpp"
    "platform/db/Transport.cpp"
    "CSV Import/CSVImportDm.cpp"
    "CSV Import/CSVImportForm.cpp"
    "Rosterly/ContactMainForm_Arra.cpp"
    "Rosterly/FilterService.cpp"
    "Rosterly/HelpForm.cpp"
    "Rosterly/LabelLayout.cpp"
    "Rosterly/MaintenanceFrm.cpp"
    "Rosterly/PreferenceSettings.cpp"
    "Rosterly/SMSForm.cpp"
    "Rosterly/SettingsTable.cpp"
    "packages/cvprint/cvLabelForm.cpp"
    "platform/ui/Form.cpp"
    "tests/support/TestMain.cpp")

# corvane_speed_up(<target> [PRECOMPILE <headers>...] [REUSE_FROM <target>]): precompiled
# headers for the target (its own or another target's with the same flags) and, for a library,
# a unity build that batches its units.
function(corvane_speed_up target)
    cmake_parse_arguments(ARG "" "REUSE_FROM" "PRECOMPILE" ${ARGN})
    if(ARG_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${CORVANE_PRECOMPILED_HEADERS} ${ARG_PRECOMPILE})
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        # A test or benchmark program has one source, which includes its own moc output, so
        # its moc unit is empty: with the precompiled header, loading that header would be all
        # of the unit's compile (over a second each, a hundred-odd times).
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(CORVANE_UNITY AND type STREQUAL "STATIC_LIBRARY")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
        foreach(excluded IN LISTS CORVANE_UNITY_EXCLUDED)
            set_source_files_properties("${PROJECT_SOURCE_DIR}/${excluded}" TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endforeach()
    endif()
endfunction()

# corvane_library(<name> FOLDERS <dir>... [EXCLUDE <file>...] [LINKS <target>...])
# A static library of every .cpp/.h/.qrc directly in the folders (not recursive).
# A folder with no sources yet gives an interface library, so the tree always configures.
function(corvane_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;LINKS" ${ARGN})
    set(sources)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB found CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
            "${PROJECT_SOURCE_DIR}/${folder}/*.h"
            "${PROJECT_SOURCE_DIR}/${folder}/*.qrc")
        list(APPEND sources ${found})
    endforeach()
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${PROJECT_SOURCE_DIR}/${excluded}")
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/corvane-[^/]*\\.cpp$")
    set(has_cpp FALSE)
    foreach(s IN LISTS sources)
        if(s MATCHES "\\.(cpp|qrc)$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        corvane_speed_up(${name})
        # The fuzz build compiles a library only when a fuzz target links it.
        if(CORVANE_FUZZ)
            set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# The throw hook must reach every executable as an object file (from a static library the
# linker drops it), together with GCC's libbacktrace.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
    OUTPUT_VARIABLE CORVANE_LIBBACKTRACE OUTPUT_STRIP_TRAILING_WHITESPACE)
function(corvane_link_executable target)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:corvane_throwhook>)
    if(EXISTS "${CORVANE_LIBBACKTRACE}")
        target_link_libraries(${target} PRIVATE "${CORVANE_LIBBACKTRACE}")
    endif()
    target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# corvane_program(<name> <main source> <libraries>...): a program, when its main source exists.
function(corvane_program name main)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${main}")
    if(found)
        add_executable(${name} ${found})
        corvane_link_executable(${name} ${ARGN})
        if(TARGET corvane_test_programs)
            add_dependencies(corvane_test_programs ${name})
        endif()
    endif()
endfunction()

# Programs the tests start (servers, shells, the programs themselves) are built before the tests.
add_custom_target(corvane_test_programs)
