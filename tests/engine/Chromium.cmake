# Tests of the Chromium engine: its parts on their own, the process helpers, and the engine against the
# installed chromium-headless-shell (those skip themselves when it is missing).
pelto_test(engine_chromium_unit_tests SOURCES ChromiumUnitTest.cpp CompositorCaptureTest.cpp FrameCaptureTest.cpp DEPS pelto_engine_chromium)
pelto_test(engine_chromium_process_tests SOURCES ChromiumProcessTest.cpp DEPS pelto_engine_chromium)
pelto_test(engine_chromium_tests SOURCES ChromiumEngineTest.cpp DEPS pelto_engine_chromium LABELS chromium)
pelto_test(engine_chromium_script_tests SOURCES ChromiumScriptTest.cpp DEPS pelto_engine_chromium)

# Chromium's browser process as far as the pipe shows it, refusing or ending at a command of the test's choice.
find_package(jsoncpp CONFIG REQUIRED)
add_executable(pelto_fake_chromium FakeChromium.cpp)
target_link_libraries(pelto_fake_chromium PRIVATE pelto_options jsoncpp_lib)
target_compile_definitions(engine_chromium_tests PRIVATE PELTO_FAKE_CHROMIUM="$<TARGET_FILE:pelto_fake_chromium>")
add_dependencies(engine_chromium_tests pelto_fake_chromium)

add_subdirectory(wayland)
