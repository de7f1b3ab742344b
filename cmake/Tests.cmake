# Every tests/**/*_test.cpp is one GoogleTest program linked with the whole framework.
find_package(GTest REQUIRED)
option(VT_TEST_DEBUG_INFO "Keep debug information in the test programs" OFF)
include(GoogleTest)

file(GLOB_RECURSE vt_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
file(GLOB_RECURSE vt_test_support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
# Libraries a program lists for the dynamic loader only when it uses them.
set(CMAKE_LINK_LIBRARY_USING_VT_AS_NEEDED
    "LINKER:--push-state,--as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_VT_AS_NEEDED_SUPPORTED TRUE)
if(vt_test_support)
    add_library(vt_test_support STATIC ${vt_test_support})
    target_link_libraries(vt_test_support PUBLIC vt_all GTest::gtest)
    target_include_directories(vt_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
    # The TLS test server (support/LoopbackServer.cpp) uses OpenSSL itself. Only the programs
    # that use the server are to load it, also where the linker keeps every library it is given
    # (as it does for the sanitizers): the others see the framework open it on first use.
    target_include_directories(vt_test_support PRIVATE ${VT_SSL_INCLUDE_DIRS})
    target_link_libraries(vt_test_support PRIVATE
        "$<LINK_LIBRARY:VT_AS_NEEDED,${VT_SSL_LINK_LIBRARIES}>")
else()
    add_library(vt_test_support INTERFACE)
    target_link_libraries(vt_test_support INTERFACE vt_all GTest::gtest)
    target_include_directories(vt_test_support INTERFACE ${CMAKE_SOURCE_DIR}/tests)
endif()

# Libraries the tests preload into the built program (LD_PRELOAD), one for each
# tests/support/*.c: <build>/<name>.so, built with every test program.
file(GLOB vt_test_preload_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.c)
set(vt_test_preloads "")
foreach(src ${vt_test_preload_sources})
    get_filename_component(name ${src} NAME_WE)
    add_library(${name} MODULE ${src})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    # Loaded ahead of the program's own libraries, a sanitizer's runtime among them.
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    list(APPEND vt_test_preloads ${name})
endforeach()

# A FUSE file system of the tests' own (tests/support/FuseFolder.h): a folder whose calls can be
# delayed or failed, as a slow or failing share's are. Built with every test program.
pkg_check_modules(VT_FUSE3 REQUIRED IMPORTED_TARGET fuse3)
add_executable(fuse_folder ${CMAKE_SOURCE_DIR}/tests/support/tools/fuse_folder.c)
set_target_properties(fuse_folder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(fuse_folder PRIVATE PkgConfig::VT_FUSE3)
target_compile_options(fuse_folder PRIVATE -fno-sanitize=all)
target_link_options(fuse_folder PRIVATE -fno-sanitize=all)

foreach(src ${vt_test_sources})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
    string(REGEX REPLACE "\\.cpp$" "" name "${rel}")
    string(REPLACE "/" "_" name "${name}")
    add_executable(${name} ${src})
    # Every test process gets an X server of its own (tests/support/own-display.sh): windows of
    # tests running side by side must not take the focus or the pointer from each other.
    set_target_properties(${name} PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/own-display.sh)
    target_link_libraries(${name} PRIVATE vt_test_support GTest::gtest_main GTest::gmock)
    if(vt_test_preloads)
        add_dependencies(${name} ${vt_test_preloads})
    endif()
    add_dependencies(${name} fuse_folder)
    # The test programs are linked without the debug information of the framework they each
    # carry whole (most of each link's time); VT_TEST_DEBUG_INFO=ON keeps it for a debugger.
    # They are compiled without it too, and with light optimisation: the tests' own code drives
    # the framework, whose libraries keep the build's flags; a test file compiles in half the time.
    if(NOT VT_TEST_DEBUG_INFO)
        target_link_options(${name} PRIVATE "LINKER:--strip-debug")
        target_compile_options(${name} PRIVATE -g0 -O1)
    endif()
    # The tests of the benchmark programs' helpers need Google Benchmark too.
    if(rel MATCHES "^bench/")
        find_package(benchmark REQUIRED)
        target_link_libraries(${name} PRIVATE benchmark::benchmark)
    endif()
    target_compile_definitions(${name} PRIVATE
        VT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VT_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        VT_BINARY_DIR="${CMAKE_BINARY_DIR}")
    file(READ ${src} body)
    # The tests of the layers below the windows run with no display (an X server's start would
    # cost each of them a third of a second), unless they name something of the screen's.
    set(display_env "VT_DISPLAY=set:own")
    if(rel MATCHES "^(bench|lfw/(gen|graphics|ios|net|snd|unix)|platform/(imageio|prefs|print|system|text|tls))/"
       AND NOT body MATCHES "gtk|Gtk|LUi|XOpenDisplay|DISPLAY|xdotool|Xvfb|E2e|Window|LMac|Screen")
        set(display_env "VT_DISPLAY=set:none")
    endif()
    # A test file that mentions VT_TEST_TIMEOUT=<seconds> (in a comment will do) gives each of its
    # tests that long, whatever ctest's --timeout says: work that runs below the window's thread
    # takes minutes on a loaded machine.
    set(test_properties "")
    if(body MATCHES "VT_TEST_TIMEOUT=([0-9]+)")
        set(test_properties TIMEOUT ${CMAKE_MATCH_1})
    endif()
    # A test file that mentions VT_TEST_ALONE holds the program to what it does on a quiet machine
    # (how soon its window answers while it works): ctest runs each of its tests with no other
    # beside it.
    string(FIND "${body}" "VT_TEST_ALONE" alone)
    if(NOT alone EQUAL -1)
        list(APPEND test_properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_PREFIX "${name}."
        PROPERTIES ENVIRONMENT "VT_RESOURCES_DIR=${CMAKE_BINARY_DIR}/resources"
        ENVIRONMENT_MODIFICATION "${display_env}" ${test_properties})
    # A test file that mentions VT_WINDOW_MANAGER (in a comment will do) runs a second time on an
    # X server managed by openbox, its tests named "wm.<program>.<suite>.<test>".
    # VT_WINDOW_MANAGER_TESTS=<gtest filter> instead runs only the tests that filter names there:
    # those whose fault shows only under a window manager (its frames, states, focus and stacking).
    string(FIND "${body}" "VT_WINDOW_MANAGER" managed)
    set(variant_filter "")
    if(body MATCHES "VT_WINDOW_MANAGER_TESTS=([^ \t\r\n]+)")
        set(variant_filter TEST_FILTER "${CMAKE_MATCH_1}")
    endif()
    if(NOT managed EQUAL -1)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            TEST_PREFIX "wm.${name}." ${variant_filter}
            PROPERTIES ENVIRONMENT "VT_WINDOW_MANAGER=1"
            ENVIRONMENT_MODIFICATION "VT_RESOURCES_DIR=set:${CMAKE_BINARY_DIR}/resources" ${test_properties})
    endif()
    # A test file that mentions VT_ALSO_SCALED (in a comment will do) runs a second time with a
    # backing scale of 2, its tests named "scale2.<program>.<suite>.<test>".
    # VT_ALSO_SCALED_TESTS=<gtest filter> instead runs only the tests that filter names so: those
    # whose layout or pixels the scale changes.
    string(FIND "${body}" "VT_ALSO_SCALED" scaled)
    set(variant_filter "")
    if(body MATCHES "VT_ALSO_SCALED_TESTS=([^ \t\r\n]+)")
        set(variant_filter TEST_FILTER "${CMAKE_MATCH_1}")
    endif()
    if(NOT scaled EQUAL -1)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            TEST_PREFIX "scale2.${name}." ${variant_filter}
            # One value per property: a list value would be split into two arguments when the
            # discovered tests are written out, and the scale would be lost.
            PROPERTIES ENVIRONMENT "GDK_SCALE=2"
            ENVIRONMENT_MODIFICATION "VT_RESOURCES_DIR=set:${CMAKE_BINARY_DIR}/resources" ${test_properties})
    endif()
endforeach()

# The tests of the libraries opened on first use know the libraries' sonames.
foreach(name platform_imageio_lazy_codecs_test platform_tls_lazy_tls_test)
    if(TARGET ${name})
        target_link_libraries(${name} PRIVATE vt_late_libraries)
    endif()
endforeach()
