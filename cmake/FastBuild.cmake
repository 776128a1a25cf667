# Precompiled headers and unity batches for every target of the tree, applied after all targets exist, so
# that a new source file or target needs no list kept by hand. Without them every file parses the Qt,
# GoogleTest and standard headers anew, and compiles their inline code anew.
#
# Three small donor targets each precompile one set of headers (logic, widgets, tests); every other target
# reuses the set that fits what it links, so a tree compiles each set once. Should a target's flags not
# match its donor's, GCC says so (-Winvalid-pch) and reads the headers themselves: the build goes on.
#
# Unity batches compile several sources of a target as one file. They hold as long as no two files of a
# batch define the same name with internal linkage (most files here keep helpers in an anonymous
# namespace) and no file leans on an include or a using-directive of the file before it. A later file
# can break either at any time, so every batch goes through tools/compile-batch.sh: a batch that does not
# compile as one file is compiled file by file, as without unity, and the build goes on with a note.

option(TALLIX_PCH "Precompile the Qt, GoogleTest and standard headers" ON)
option(TALLIX_UNITY "Compile each target's sources in unity batches" ON)
set(TALLIX_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

set(tallix_pch_logic
    <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString> <QStringList> <QTimer>
    <algorithm> <array> <functional> <memory> <optional> <utility> <vector>)
set(tallix_pch_widgets ${tallix_pch_logic}
    <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QGroupBox> <QLabel> <QLineEdit> <QListWidget>
    <QPlainTextEdit> <QProgressBar> <QPushButton> <QRadioButton> <QTabWidget> <QTreeWidget> <QWidget>)
# QtTest is left out: its headers test QT_TESTCASE_BUILDDIR, which differs between test targets.
set(tallix_pch_tests ${tallix_pch_widgets} <QTemporaryDir> <gtest/gtest.h>)

function(tallix_collect_targets dir out)
    get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        tallix_collect_targets("${sub}" more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Everything a target compiles against: what it links, and what those link publicly.
function(tallix_usage target out)
    get_target_property(pending ${target} LINK_LIBRARIES)
    set(seen "")
    while(pending)
        list(POP_FRONT pending item)
        if(item MATCHES "^\\$<" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(TARGET ${item})
            get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
            if(more)
                list(APPEND pending ${more})
            endif()
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tallix_pch_donor name headers)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Holds the precompiled headers that other targets reuse.\n")
    add_library(${name} STATIC "${source}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_precompile_headers(${name} PRIVATE ${${headers}})
endfunction()

function(tallix_speed_up_targets)
    tallix_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    if(TALLIX_PCH)
        tallix_pch_donor(tallix_pch_logic tallix_pch_logic tallix_options Qt6::Core)
        tallix_pch_donor(tallix_pch_widgets tallix_pch_widgets tallix_options Qt6::Widgets)
        if(TARGET GTest::gtest)
            tallix_pch_donor(tallix_pch_tests tallix_pch_tests tallix_options Qt6::Widgets GTest::gtest)
        endif()
    endif()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        tallix_usage(${target} usage)
        if(NOT tallix_options IN_LIST usage)
            continue()
        endif()
        if(TALLIX_PCH)
            # A target whose flags stop GCC from using its donor's headers gets a warning naming the
            # reason and reads the headers themselves, instead of failing the build.
            target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
            if(GTest::gtest IN_LIST usage AND TARGET tallix_pch_tests)
                set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tallix_pch_tests)
            elseif(Qt6::Widgets IN_LIST usage)
                set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tallix_pch_widgets)
            else()
                set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tallix_pch_logic)
            endif()
        endif()
        # Not the tests: their fixtures live in anonymous namespaces, which GCC rejects as the base of a
        # test class once the file is not the one being compiled, their helpers share names from file to
        # file, and the support library's main() must stay an archive member of its own.
        if(TALLIX_UNITY AND NOT GTest::gtest IN_LIST usage)
            set(launcher bash "${PROJECT_SOURCE_DIR}/tools/compile-batch.sh")
            get_target_property(outer ${target} CXX_COMPILER_LAUNCHER)
            if(outer)
                list(APPEND launcher ${outer})
            endif()
            set_target_properties(${target} PROPERTIES
                UNITY_BUILD ON
                UNITY_BUILD_BATCH_SIZE ${TALLIX_UNITY_BATCH}
                CXX_COMPILER_LAUNCHER "${launcher}")
        endif()
    endforeach()
endfunction()
