# Tests of the Chromium engine: its parts on their own, the process helpers, and the engine against the
# installed chromium-headless-shell (those skip themselves when it is missing).
pelto_test(engine_chromium_unit_tests SOURCES ChromiumUnitTest.cpp CompositorCaptureTest.cpp FrameCaptureTest.cpp DEPS pelto_engine_chromium)
pelto_test(engine_chromium_process_tests SOURCES ChromiumProcessTest.cpp DEPS pelto_engine_chromium)
pelto_test(engine_chromium_tests SOURCES ChromiumEngineTest.cpp DEPS pelto_engine_chromium LABELS chromium)
pelto_test(engine_chromium_script_tests SOURCES ChromiumScriptTest.cpp DEPS pelto_engine_chromium)
add_subdirectory(wayland)
